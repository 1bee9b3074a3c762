#include "core/data/local/demo_data.h"
#include "support/huge_picture.h"
#include "support/staff_server.h"
#include "support/wait.h"
#include "ui/images/dish_image.h"
#include "ui/images/image_decoder.h"
#include "ui/images/network_image_cache.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>

using qv::ui::DishImage;

TEST(DishImage, IconFromTheFirstMatchingKeywordGroup) {
    struct Case {
        const char* name;
        const char* icon;
    };
    const Case cases[] = {
        {"Café con leche", "local_cafe"},
        {"Té helado", "local_cafe"},  // the coffee group comes before ice cream
        {"Helado de vainilla", "icecream"},
        {"Fresas con crema", "set_meal"},  // "res" inside "Fresas"
        {"Empanada", "bakery_dining"},     // "pan" inside "Empanada"
        {"Sopa de pollo", "set_meal"},     // meat comes before soup
        {"Agua de coco", "local_drink"},
        {"Ensalada César", "eco"},
        {"Combo familiar", "restaurant"},
        {"CERVEZA NACIONAL", "sports_bar"},
        {"Pizza margarita", "local_bar"},  // "margarita" is a cocktail and that group comes first
        {"Te", "restaurant"},              // "te " needs the blank after it
    };
    for (const auto& k : cases) {
        EXPECT_EQ(DishImage::iconFor(QString::fromUtf8(k.name)), QString::fromLatin1(k.icon)) << k.name;
    }
}

TEST(DishImage, ToneTakesTheNonNegativeRemainder) {
    EXPECT_EQ(DishImage::gradientFor(7), DishImage::gradientFor(1));
    EXPECT_EQ(DishImage::gradientFor(-1), DishImage::gradientFor(5));
    EXPECT_EQ(DishImage::gradientFor(0).first, QColor(0xF6, 0xC9, 0xA8));
    EXPECT_EQ(DishImage::gradientFor(5).second, QColor(0x7A, 0x51, 0x34));
}

namespace {
QImage render(DishImage& view) {
    view.resize(180, 120);
    QImage out(view.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    view.render(&out);
    return out;
}
}  // namespace

// What each address shows: the shipped picture, a download, or the placeholder.
TEST(DishImage, PictureOrPlaceholderByAddress) {
    qv::DemoData::initAssets();
    qv::test::StaffServer server;
    QImage blue(40, 20, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    blue.save(&buffer, "PNG");
    const QString served = server.serveDownload(QStringLiteral("/img/sopa.png"), png);
    // Small files whose headers declare more than a picture may take: refused as a failed download.
    const int wide = qv::ui::ImageDecoder::maxDeclaredSide + 1;
    const QString tooWide = server.serveDownload(QStringLiteral("/img/ancha.png"), qv::test::monochromePng(wide, 1));
    const QString tooMany = server.serveDownload(QStringLiteral("/img/enorme.png"), qv::test::monochromePng(6000, 6000));

    struct Case {
        const char* name;
        std::optional<QString> url;
        bool picture;
    };
    const Case cases[] = {
        {"no address", std::nullopt, false},
        {"empty address", QString(), false},
        {"shipped picture", QStringLiteral("asset:assets/dishes/ent-01.jpg"), true},
        {"empty asset path", QStringLiteral("asset:"), false},
        {"missing asset", QStringLiteral("asset:assets/dishes/nada.jpg"), false},
        {"downloaded picture", served, true},
        {"download that fails", server.url(QStringLiteral("/img/missing.png")), false},
        {"picture wider than the cap", tooWide, false},
        {"picture of more pixels than the cap", tooMany, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        DishImage view(k.url, QStringLiteral("Sopa de frijoles"), 2, 52);
        if (k.url && !k.url->isEmpty() && !k.url->startsWith(QStringLiteral("asset:"))) {
            // The answer is final once the download has finished: a second request for the same
            // address shares it and hears back right after the view does.
            bool finished = false;
            QObject listener;
            qv::ui::NetworkImageCache::instance().load(*k.url, QSize(1, 1), &listener,
                                                      [&](const QImage&) { finished = true; });
            ASSERT_TRUE(qv::test::waitUntil([&] { return finished; }));
        }
        EXPECT_EQ(view.showsPicture(), k.picture);
        EXPECT_EQ(view.accessibleName(), k.picture ? QStringLiteral("Foto de Sopa de frijoles") : QString());
        const QImage shot = render(view);
        const QColor corner = shot.pixelColor(2, shot.height() / 2);
        if (!k.picture) {
            // The placeholder's gradient starts from the pair's first colour at the top left.
            EXPECT_GT(corner.red(), 150);
        }
    }
    // The same address is downloaded once, then served from memory.
    const auto downloads = server.requestsTo("GET", QStringLiteral("/img/sopa.png")).size();
    DishImage again(served, QStringLiteral("Sopa"), 0, 52);
    EXPECT_TRUE(again.showsPicture());
    EXPECT_EQ(server.requestsTo("GET", QStringLiteral("/img/sopa.png")).size(), downloads);
}

// Twenty dish pictures of about a hundred kilobytes that decode to 5600 × 5600 (125 MB each) are
// kept only as large as they are drawn: the bound is each tile's 240 × 240 covering box at four
// bytes a pixel, under 5 MB for all twenty where the full pictures would take 2.4 GB.
TEST(DishImage, HugePicturesTakeNoMoreThanTheirPlaceOnScreen) {
    qv::test::StaffServer server;
    const QByteArray kinds[] = {qv::test::hugePicture("PNG"), qv::test::hugePicture("JPEG")};
    QWidget window;
    window.resize(1200, 800);
    QList<DishImage*> views;
    QStringList urls;
    for (int i = 0; i < 20; ++i) {
        urls << server.serveDownload(QStringLiteral("/img/plato-%1").arg(i), kinds[i % 2],
                                     i % 2 ? "image/jpeg" : "image/png");
        auto* view = new DishImage(urls.last(), QStringLiteral("Plato"), i, 52, &window);
        view->setGeometry((i % 5) * 240, (i / 5) * 160, 240, 160);
        views << view;
    }
    window.show();
    // Huge pictures decode one at a time and slowly on a busy machine: only a minute without a
    // single new picture fails.
    const auto shown = [&] { return std::count_if(views.begin(), views.end(), [](DishImage* v) { return v->showsPicture(); }); };
    while (shown() < views.size()) {
        const auto before = shown();
        ASSERT_TRUE(qv::test::waitUntil([&] { return shown() > before; }, 60000)) << before << " of " << views.size();
    }
    qint64 held = 0;
    auto& cache = qv::ui::NetworkImageCache::instance();
    for (const QString& url : urls) {
        const auto image = cache.cached(url, QSize(240, 160));
        ASSERT_TRUE(image.has_value()) << url.toStdString();
        EXPECT_EQ(image->size(), QSize(240, 240)) << url.toStdString();
        held += image->sizeInBytes();
    }
    EXPECT_LE(held, 20 * 240 * 240 * 4);
    // Each address was downloaded once, however many boxes asked for it on the way.
    EXPECT_EQ(server.requests().size(), 20);
    // A larger box gets the picture decoded again at its size.
    DishImage large(urls.first(), QStringLiteral("Plato"), 0, 52);
    large.resize(600, 400);
    large.show();
    ASSERT_TRUE(qv::test::waitUntil([&] { return cache.cached(urls.first(), QSize(600, 400)).has_value(); }));
    const QSize decoded = cache.cached(urls.first(), QSize(600, 400))->size();
    EXPECT_GE(decoded.height(), 400);
    EXPECT_LE(decoded.width(), 640);
}

// A row of placeholders and a shipped picture, as the menus show them.
TEST(DishImage, Screenshot) {
    qv::DemoData::initAssets();
    QWidget row;
    row.resize(6 * 170 + 10, 140);
    const char* names[] = {"Café con leche", "Cerveza nacional", "Hamburguesa clásica", "Ensalada César", "Combo familiar"};
    for (int i = 0; i < 5; ++i) {
        auto* dish = new DishImage(std::nullopt, QString::fromUtf8(names[i]), i, 52, &row);
        dish->setGeometry(10 + i * 170, 10, 160, 120);
    }
    auto* photo = new DishImage(QStringLiteral("asset:assets/dishes/pla-01.jpg"), QStringLiteral("Plato típico"), 0, 52, &row);
    photo->setGeometry(10 + 5 * 170, 10, 160, 120);
    const QString dir = QStringLiteral(QUENVIRA_BUILD_DIR "/screenshots");
    QDir().mkpath(dir);
    const QImage shot = row.grab().toImage();
    // The view draws the same in either theme.
    ASSERT_TRUE(shot.save(dir + QStringLiteral("/dish_image.png")));
    EXPECT_TRUE(photo->showsPicture());
}
