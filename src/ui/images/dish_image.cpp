/*
 * Shows a product's picture, or a placeholder derived from its tone and name while there is none.
 * The constructor sorts the address: a shipped picture is loaded at once, a network address is
 * remembered and requested from the shared cache. Each resize repeats the request, which goes out
 * only if the view has outgrown the largest box asked for so far. Both sources end in showPicture,
 * which ignores null images, so paintEvent needs only to test _picture to choose what to draw.
 */
#include "ui/images/dish_image.h"

#include "ui/images/network_image_cache.h"
#include "ui/kit/material_icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace qv::ui {

namespace {

// The initializer_list does not own its keywords; their array lives as long as the static table
// below because that table is brace-initialised as an aggregate.
struct IconGroup {
    std::initializer_list<const char*> keywords;
    const char* icon;
};

// Tested in this order; the first group with a keyword anywhere in the name decides.
const std::array<IconGroup, 14>& iconGroups() {
    // Matching is by substring, so the order settles overlaps: "Hamburguesa de res" contains both
    // "hamburguesa" and "res" and gets lunch_dining because that group comes first.
    static const std::array<IconGroup, 14> groups{{
        {{"café", "cafe", "capuch", "latte", "té ", "te "}, "local_cafe"},
        {{"cerveza", "michelada"}, "sports_bar"},
        {{"vino", "coctel", "cóctel", "mojito", "margarita"}, "local_bar"},
        {{"jugo", "refresco", "agua", "licuado", "limonada", "batido"}, "local_drink"},
        {{"hamburguesa", "burger"}, "lunch_dining"},
        {{"pizza"}, "local_pizza"},
        {{"papas", "nugget", "alitas"}, "fastfood"},
        {{"pollo", "carne", "res", "cerdo", "chuleta", "pescado"}, "set_meal"},
        {{"sopa", "caldo", "ramen"}, "ramen_dining"},
        {{"ensalada"}, "eco"},
        {{"pan", "baleada", "sandwich", "sándwich", "tortilla", "taco"}, "bakery_dining"},
        {{"helado", "nieve"}, "icecream"},
        {{"pastel", "postre", "flan", "torta", "galleta"}, "cake"},
        {{"desayuno", "huevo"}, "egg_alt"},
    }};
    return groups;
}

// Start and end colour for each tone, without an alpha byte: QColor::fromRgb ignores alpha and
// makes them opaque. The modulus in gradientFor has to match the number of pairs.
constexpr std::array<std::pair<QRgb, QRgb>, 6> gradients{{
    {0xF6C9A8, 0xB8432C},
    {0xBFE3CC, 0x2F7A55},
    {0xF7DCA6, 0xB57716},
    {0xF2C1CB, 0x9F1D35},
    {0xD9CBE8, 0x6A4A8C},
    {0xE6D3BF, 0x7A5134},
}};

constexpr const char* assetPrefix = "asset:";

}  // namespace

DishImage::DishImage(std::optional<QString> imageUrl, QString name, int tone, int iconSize, QWidget* parent)
    : QWidget(parent), _imageUrl(std::move(imageUrl)), _name(std::move(name)), _tone(tone), _iconSize(iconSize) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const QString url = _imageUrl.value_or(QString());
    if (url.isEmpty()) return;
    if (url.startsWith(QLatin1String(assetPrefix))) {
        // The application's own pictures live in the resources.
        const QString path = url.mid(int(qstrlen(assetPrefix)));
        // "asset:dishes/soup.png" becomes the resource path ":/dishes/soup.png". A resource that
        // cannot be read gives a null image, so the placeholder stays.
        if (!path.isEmpty()) showPicture(QImage(QStringLiteral(":/") + path));
        return;
    }
    _networkUrl = url;
    // The widget has not been laid out yet, so this asks for its initial size; resizeEvent asks
    // again if the real one is larger.
    requestPicture();
}

void DishImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    requestPicture();
}

void DishImage::requestPicture() {
    if (_networkUrl.isEmpty()) return;
    // Boxes are in device pixels so the picture stays sharp on dense displays: a 200 x 120 view at
    // ratio 1.5 asks for 300 x 180.
    const QSize box = (QSizeF(size()) * devicePixelRatioF()).toSize();
    if (_requested.isValid() && _requested.width() >= box.width() && _requested.height() >= box.height()) return;
    // Each side grows on its own and never shrinks: after 300 x 100, a view of 200 x 150 asks for
    // 300 x 150. It is recorded before the answer arrives, so further resizes within that box send
    // nothing.
    _requested = box.expandedTo(_requested);
    auto& cache = NetworkImageCache::instance();
    if (auto image = cache.cached(_networkUrl, _requested)) {
        showPicture(*image);
        return;
    }
    cache.load(_networkUrl, _requested, this, [this](const QImage& image) { showPicture(image); });
}

QString DishImage::iconFor(const QString& name) {
    const QString lower = name.toLower();
    for (const auto& group : iconGroups()) {
        for (const char* keyword : group.keywords) {
            // Keywords hold accented letters and must be read as UTF-8; toLower also lowers
            // accents, so "CAFÉ" matches "café".
            if (lower.contains(QString::fromUtf8(keyword))) return QString::fromLatin1(group.icon);
        }
    }
    return QStringLiteral("restaurant");
}

std::pair<QColor, QColor> DishImage::gradientFor(int tone) {
    // The remainder takes the sign of tone in C++, so adding 6 brings it back into range: -1 gives
    // -1, then 5, and 7 gives 1.
    const int index = ((tone % 6) + 6) % 6;
    return {QColor::fromRgb(gradients[index].first), QColor::fromRgb(gradients[index].second)};
}

void DishImage::showPicture(const QImage& image) {
    // A failed load keeps whatever is on screen, be it the placeholder or an earlier, smaller
    // picture.
    if (image.isNull()) return;
    _picture = image;
    setAccessibleName(QStringLiteral("Foto de ") + _name);
    update();
}

void DishImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    if (!_picture.isNull()) {
        // Cover: scale to fill and crop what overflows, centred.
        const QSizeF scaled = QSizeF(_picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        // A 400 x 300 picture in a 200 x 200 box scales to about 267 x 200, so it starts about 33
        // left of the box and loses the same on both sides.
        const QRectF target((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2,
                            scaled.width(), scaled.height());
        p.setClipRect(box);
        p.drawImage(target, _picture);
        return;
    }

    const auto [first, second] = gradientFor(_tone);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, first);
    gradient.setColorAt(1, second);
    p.fillRect(box, gradient);

    p.setClipRect(box);
    const qreal s = _iconSize;
    QColor bubble(255, 255, 255);
    bubble.setAlphaF(0.13);
    p.setPen(Qt::NoPen);
    p.setBrush(bubble);
    // Top-right bubble: 2.2 s wide, 0.6 s above the top, 0.5 s beyond the right edge.
    const qreal d1 = 2.2 * s;
    // With an icon size of 40 the circle is 88 wide, starting 68 left of the right edge and 24
    // above the top.
    p.drawEllipse(QRectF(box.right() + 0.5 * s - d1, box.top() - 0.6 * s, d1, d1));
    // Bottom-left bubble: 2.6 s wide, 0.7 s beyond the left edge, 0.9 s below the bottom.
    const qreal d2 = 2.6 * s;
    p.drawEllipse(QRectF(box.left() - 0.7 * s, box.bottom() + 0.9 * s - d2, d2, d2));

    p.setFont(MaterialIcons::font(_iconSize));
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, MaterialIcons::glyph(iconFor(_name)));
}

}  // namespace qv::ui
