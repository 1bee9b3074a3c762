#include "ui/map/tile_map_view.h"

#include "support/flood_server.h"
#include "support/huge_picture.h"
#include "support/tile_server.h"
#include "support/wait.h"

#include <QDirIterator>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>

using namespace qv;
using namespace qv::ui;
using qv::test::TileServer;
using qv::test::waitUntil;

namespace {

// Runs the event loop until a call queued now has run: a load the view queued before runs first.
void afterPendingLoad() {
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    ASSERT_TRUE(waitUntil([&ran] { return ran; }));
}

// Downloads the view has under way.
int fetching(const TileMapView& view) {
    int n = 0;
    for (const QNetworkReply* reply : view.findChildren<QNetworkReply*>())
        if (!reply->isFinished()) ++n;
    return n;
}

}  // namespace

namespace {

constexpr auto userAgent = "TileMapView (hn.quenvira.pos)";

TileMapView::Source sourceFor(const TileServer& server, const QString& cacheDir = {}) {
    return {server.urlTemplate(), QString::fromLatin1(userAgent), cacheDir, QStringLiteral("OpenStreetMap contributors")};
}

// Shows the view and waits until every visible tile has been answered.
void showAndLoad(TileMapView& view, const TileServer& server, int expectedRequests) {
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.isReady(); }));
    ASSERT_TRUE(server.waitForRequests(expectedRequests));
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& t : view.visibleTiles()) {
            if (!view.hasTile(t)) return false;
        }
        return true;
    }));
}

QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

}  // namespace

struct TileCase {
    const char* name;
    double lat, lon;
    int zoom;
    QStringList paths;
};

class TilesForCamera : public ::testing::TestWithParam<TileCase> {};

TEST_P(TilesForCamera, FetchesExactlyTheVisibleTilesWithTheUserAgent) {
    const TileCase& c = GetParam();
    TileServer server;
    TileMapView view(sourceFor(server));
    view.resize(200, 200);
    view.setCenter(c.lat, c.lon);
    view.setZoom(c.zoom);
    showAndLoad(view, server, static_cast<int>(c.paths.size()));
    // Every visible tile is held and no download is under way, even after a load still queued.
    afterPendingLoad();
    EXPECT_EQ(fetching(view), 0);
    EXPECT_EQ(sorted(server.paths()), sorted(c.paths));
    for (const auto& r : server.requests()) EXPECT_EQ(r.userAgent, QByteArray(userAgent));
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, TilesForCamera,
    ::testing::Values(
        TileCase{"WorldAtZoomOne", 0, 0, 1, {"/1/0/0.png", "/1/1/0.png", "/1/0/1.png", "/1/1/1.png"}},
        TileCase{"WorldAtZoomTwo", 0, 0, 2, {"/2/1/1.png", "/2/2/1.png", "/2/1/2.png", "/2/2/2.png"}},
        // Past zoom 19 the zoom-19 tiles are enlarged, never asked at a closer zoom.
        TileCase{"EnlargedPastNineteen", 0, 0, 20,
                 {"/19/262143/262143.png", "/19/262144/262143.png", "/19/262143/262144.png", "/19/262144/262144.png"}},
        // The middle of tile 15/8448/15088 (Tegucigalpa): that tile alone fills the view.
        TileCase{"OneTileCentred", 14.088629308442721, -87.1820068359375, 15, {"/15/8448/15088.png"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TileMapView, TegucigalpaTileMatchesTheSlippyMapFormula) {
    // The usual tile numbering: x from the longitude, y from asinh(tan(latitude)).
    const double lat = 14.088629308442721, lon = -87.1820068359375;
    const int n = 1 << 15;
    const int x = static_cast<int>(std::floor((lon + 180.0) / 360.0 * n));
    const int y = static_cast<int>(std::floor((1.0 - std::asinh(std::tan(lat * M_PI / 180.0)) / M_PI) / 2.0 * n));
    EXPECT_EQ(x, 8448);
    EXPECT_EQ(y, 15088);
    const QPointF px = TileMapView::worldPixel(lat, lon, 15);
    EXPECT_EQ(static_cast<int>(px.x() / 256), x);
    EXPECT_EQ(static_cast<int>(px.y() / 256), y);
}

TEST(TileMapView, CachedTilesAreNotFetchedAgain) {
    TileServer server;
    QTemporaryDir cache;
    {
        TileMapView first(sourceFor(server, cache.path()));
        first.resize(256, 256);
        first.setCenter(0, 0);
        first.setZoom(1);
        showAndLoad(first, server, 4);
        // Panning away and back within the same view uses the tiles it holds.
        first.setZoom(2);
        ASSERT_TRUE(server.waitForRequests(8));
        ASSERT_TRUE(waitUntil([&] { return first.hasTile({2, 1, 1}) && first.hasTile({2, 2, 2}); }));
        server.clearRequests();
        first.setZoom(1);
        afterPendingLoad();
        EXPECT_EQ(fetching(first), 0);
        EXPECT_TRUE(server.paths().isEmpty()) << server.paths().join(",").toStdString();
    }
    EXPECT_TRUE(QFile::exists(cache.path() + "/1/0/0.png"));

    // A new view over the same disk cache asks the server for nothing.
    TileMapView second(sourceFor(server, cache.path()));
    second.resize(256, 256);
    second.setCenter(0, 0);
    second.setZoom(1);
    second.show();
    ASSERT_TRUE(waitUntil([&] { return second.hasTile({1, 1, 1}); }));
    // The load that read it from disk fetched nothing either.
    EXPECT_EQ(fetching(second), 0);
    EXPECT_TRUE(server.paths().isEmpty()) << server.paths().join(",").toStdString();
}

// Tiles that are small files but decode to 5600 × 5600 are kept at the size they are drawn (the
// bound: 256 × 256 × 4 bytes a tile, where the full tiles would take 125 MB each); a tile whose
// header declares more than a picture may take is a gap, as a failed download.
TEST(TileMapView, HugeTilesAreKeptAtTheSizeDrawn) {
    struct Case {
        const char* name;
        QByteArray png;
        bool shown;
    };
    const Case cases[] = {
        {"5600 × 5600", test::hugePicture("PNG"), true},
        {"declares more pixels than the cap", test::monochromePng(6000, 6000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TileServer server;
        server.setTilePng(c.png);
        QTemporaryDir cache;
        TileMapView view(sourceFor(server, cache.path() + "/tiles"));
        view.resize(900, 600);
        view.setCenter(0, 0);
        view.setZoom(3);
        view.show();
        ASSERT_TRUE(waitUntil([&] { return view.isReady(); }));
        int answered = 0;
        QObject::connect(view.findChild<QNetworkAccessManager*>(), &QNetworkAccessManager::finished, &view, [&] { ++answered; });
        const QList<TileMapView::Tile> tiles = view.visibleTiles();
        ASSERT_GE(tiles.size(), 12);
        ASSERT_TRUE(server.waitForRequests(int(tiles.size()), 30000));
        if (c.shown) {
            // Huge pictures decode one at a time and slowly on a busy machine: only a minute
            // without a single new tile fails.
            const auto held = [&] { return std::count_if(tiles.begin(), tiles.end(), [&](const auto& t) { return view.hasTile(t); }); };
            while (held() < tiles.size()) {
                const auto before = held();
                ASSERT_TRUE(waitUntil([&] { return held() > before; }, 60000)) << before << " of " << tiles.size();
            }
            EXPECT_LE(view.heldImageBytes(), tiles.size() * 256 * 256 * 4);
        } else {
            // Every answer has been taken in (and refused) once each download has finished.
            ASSERT_TRUE(waitUntil([&] { return answered >= tiles.size(); }, 60000));
            EXPECT_EQ(view.heldImageBytes(), 0);
            for (const auto& t : tiles) EXPECT_FALSE(view.hasTile(t));
        }
    }
}

// The disk cache tells where the staff went: whatever the process's umask, its folders and
// files are readable by the user alone.
TEST(TileMapView, DiskCacheIsTheUsersAlone) {
    const mode_t previous = ::umask(0022);
    TileServer server;
    QTemporaryDir cache;
    const QString dir = cache.path() + "/cache/tiles";
    {
        TileMapView view(sourceFor(server, dir));
        view.resize(256, 256);
        view.setCenter(0, 0);
        view.setZoom(1);
        showAndLoad(view, server, 4);
    }
    ::umask(previous);
    auto mode = [](const QString& p) {
        struct stat st {};
        return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    EXPECT_EQ(mode(cache.path() + "/cache"), 0700);
    EXPECT_EQ(mode(dir), 0700);
    int files = 0;
    for (QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        if (QFileInfo(path).isDir()) {
            EXPECT_EQ(mode(path), 0700);
        } else {
            ++files;
            EXPECT_EQ(mode(path), 0600);
        }
    }
    EXPECT_EQ(files, 4);
}

// A tile host that never stops answering: while this thread is busy, what it sends waits in the
// connection instead of piling up in memory, and the tile is refused once past its cap.
TEST(TileMapView, AnEndlessTileWaitsInTheConnectionAndIsAGap) {
    test::FloodServer flood(256LL * 1024 * 1024);
    TileMapView view({flood.url(QStringLiteral("/{z}/{x}/{y}.png")), QString::fromLatin1(userAgent), QString(), QString()});
    view.resize(200, 200);
    view.setCenter(0, 0);
    view.setZoom(0);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return flood.written() > 0 || flood.ended(); }));
    flood.waitUntilStalled(500, 20000);
    EXPECT_LT(flood.written(), 48LL * 1024 * 1024);
    EXPECT_TRUE(waitUntil([&] { return flood.ended(); }));
    EXPECT_FALSE(view.hasTile({0, 0, 0}));
}

TEST(TileMapView, RedirectsAndFailuresLeaveGapsAndAreNotFollowed) {
    TileServer server;
    server.redirectPath("/1/0/0.png");
    server.failPath("/1/1/1.png");
    TileMapView view(sourceFor(server));
    view.resize(256, 256);
    view.setCenter(0, 0);
    view.setZoom(1);
    int answered = 0;
    QObject::connect(view.findChild<QNetworkAccessManager*>(), &QNetworkAccessManager::finished, &view, [&] { ++answered; });
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.hasTile({1, 1, 0}) && view.hasTile({1, 0, 1}); }));
    // A followed redirect would keep its download open: all four have ended, none under way.
    ASSERT_TRUE(waitUntil([&] { return answered >= 4; }));
    afterPendingLoad();
    EXPECT_EQ(fetching(view), 0);
    EXPECT_FALSE(view.hasTile({1, 0, 0}));
    EXPECT_FALSE(view.hasTile({1, 1, 1}));
    EXPECT_FALSE(server.paths().contains("/0/0/0.png"));
    EXPECT_EQ(server.paths().size(), 4);
}

TEST(TileMapView, MarkersSitOnTheirPointsAndBadCoordinatesAreIgnored) {
    TileServer server;
    TileMapView view(sourceFor(server));
    view.resize(256, 256);
    view.setCenter(0, 0);
    view.setZoom(1);
    // World of 512 px centred in a 256 px view: (0, 0) is the middle, longitude 90 the right edge.
    EXPECT_EQ(view.pixelOf(0, 0), QPointF(128, 128));
    EXPECT_EQ(view.pixelOf(0, 90), QPointF(256, 128));
    EXPECT_NEAR(view.pixelOf(66.51326, 0).y(), 0.0, 0.01);

    view.setMarkers({
        {0, 90, MapMarker::Style::Pin, "Cliente"},
        {0, 0, MapMarker::Style::Badge, "Repartidor", "delivery_dining"},
        {95, 0, MapMarker::Style::Pin, "fuera"},
        {0, std::nan(""), MapMarker::Style::Pin, "nan"},
        {0, -181, MapMarker::Style::Pin, "fuera"},
    });
    ASSERT_EQ(view.markers().size(), 2);
    // The pin's tip (bottom centre) on the point; 48 × 48.
    EXPECT_EQ(view.markerRect(0), QRectF(232, 80, 48, 48));
    // The badge centred on the point; 44 × 44.
    EXPECT_EQ(view.markerRect(1), QRectF(106, 106, 44, 44));

    view.setCenter(91, 0);
    view.setCenter(0, 200);
    EXPECT_EQ(view.centerLatitude(), 0);
    EXPECT_EQ(view.centerLongitude(), 0);
}

TEST(TileMapView, DraggingPansTheCamera) {
    TileServer server;
    TileMapView view(sourceFor(server));
    view.resize(256, 256);
    view.setCenter(0, 0);
    view.setZoom(1);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.isReady(); }));
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(128, 128));
    QMouseEvent move(QEvent::MouseMove, QPointF(64, 128), view.mapToGlobal(QPointF(64, 128)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(64, 128));
    // 64 px of a 512 px world to the left is 45 degrees east.
    EXPECT_NEAR(view.centerLongitude(), 45.0, 1e-9);
    EXPECT_NEAR(view.centerLatitude(), 0.0, 1e-9);
}

TEST(TileMapView, ClosingWithTilesStillOnTheWayIsSafe) {
    TileServer server;
    auto view = std::make_unique<TileMapView>(sourceFor(server));
    view->resize(512, 512);
    view->setZoom(3);
    view->show();
    ASSERT_TRUE(server.waitForRequests(1));
    view.reset();  // replies still open
    // Another view's tile comes after the answers to the closed one's.
    TileMapView other(sourceFor(server));
    other.resize(256, 256);
    other.setZoom(0);
    other.show();
    ASSERT_TRUE(waitUntil([&] { return other.hasTile({0, 0, 0}); }));
}
