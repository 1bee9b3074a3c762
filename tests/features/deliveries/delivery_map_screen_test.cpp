/*
 * Opens the delivery map screen on a seeded demo database and checks its markers, camera, state
 * line and sync timer. The fixture replaces the map's tile source, so tile requests go to a test
 * server whose log the tests read. Data flows one way: a test writes the delivery row, the screen
 * follows that row, and the test waits until the markers or a message show that it has arrived.
 * Rows written before open() test the first load, and rows written after it test live updates. A
 * check that nothing moved first waits for some visible effect of the same write, since the
 * absence of a change cannot be waited for.
 */
#include "features/deliveries/delivery_map_screen.h"

#include "core/data/local/query.h"
#include "features/deliveries/delivery_providers.h"
#include "support/await.h"
#include "support/floor_harness.h"
#include "support/tile_server.h"
#include "support/wait.h"
#include "ui/kit/state_view.h"
#include "ui/kit/text.h"
#include "ui/map/tile_map_view.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace qv;
using qv::test::await;
using qv::test::waitUntil;

namespace {

struct MapFixture : ::testing::Test {
    // The override inside h captures this and reads tiles and cache, so both are declared before
    // h: members are destroyed in reverse order, and the harness goes first.
    test::TileServer tiles;
    // A new empty directory for each test. Tiles cached by an earlier test would not be requested
    // again, and the count of requests per visible tile would fall short.
    QTemporaryDir cache;
    test::FloorHarness h{{mapTileSourceProvider.overrideWith([this](Ref&) {
        return std::make_shared<ui::TileMapView::Source>(ui::TileMapView::Source{
            tiles.urlTemplate(), QStringLiteral("TileMapView (hn.quenvira.pos)"), cache.path(),
            QStringLiteral("OpenStreetMap contributors")});
    })}};

    void SetUp() override { h.seedDemo(); }

    static Session session(bool connected) {
        Session s;
        s.role = AppRole::cajero;
        s.userId = 2;
        // Being connected is expressed by the terminal code alone: without it, the same cashier is
        // a demo session.
        if (connected) s.terminalCode = QStringLiteral("T01");
        return s;
    }
    DeliveryMapScreen* open(const QString& orderId, bool connected = true) {
        return h.show(new DeliveryMapScreen(*h.container, orderId, session(connected)));
    }
    // Overwrites all four coordinates of one delivery. The partial cases rely on std::nullopt
    // clearing a column that the demo data had filled, not on it leaving the old value in place.
    void setPositions(const QString& id, std::optional<double> lat, std::optional<double> lon, std::optional<double> dlat,
                      std::optional<double> dlon) {
        db::DeliveriesCompanion c;
        c.latitude = lat;
        c.longitude = lon;
        c.driverLatitude = dlat;
        c.driverLongitude = dlon;
        await(h.database->update(h.database->deliveries(), h.database->deliveries().orderId.equals(id), c));
    }
};

}  // namespace

TEST_F(MapFixture, ShowsBothMarkersCentredOnTheDriverWithItsTiles) {
    auto* screen = open("DEMO-ENTREGA-2");
    ASSERT_TRUE(waitUntil([&] { return screen->map()->markers().size() == 2; }));
    EXPECT_EQ(screen->title(), "Entrega WEB-000011");
    EXPECT_EQ(screen->addressLabel()->text(), "Res. Lomas del Guijarro, bloque C, casa 4");
    EXPECT_EQ(screen->stateLine()->text(), QString::fromUtf8("En camino · Carlos Mejía · visto hace 1 min"));
    // The centre is the driver's latitude, 14.0979, and not the customer's 14.0938 or a point
    // between the two.
    EXPECT_DOUBLE_EQ(screen->map()->centerLatitude(), 14.0979);
    EXPECT_DOUBLE_EQ(screen->map()->centerLongitude(), -87.1905);
    EXPECT_EQ(screen->map()->zoom(), 15);
    const auto& markers = screen->map()->markers();
    EXPECT_EQ(markers[0].tooltip, "Cliente");
    EXPECT_EQ(markers[0].style, ui::MapMarker::Style::Pin);
    EXPECT_EQ(markers[1].tooltip, QString::fromUtf8("Carlos Mejía"));
    EXPECT_EQ(markers[1].style, ui::MapMarker::Style::Badge);
    // The driver sits in the middle of the map.
    const QPointF middle(screen->map()->width() / 2.0, screen->map()->height() / 2.0);
    // Index 1 is the driver's badge, because the customer's pin comes first in the list.
    EXPECT_EQ(screen->map()->markerRect(1).center(), middle);
    // Only the tiles on screen are asked for, with the User-Agent.
    ASSERT_TRUE(tiles.waitForRequests(screen->map()->visibleTiles().size()));
    // Every tile on screen has arrived: whatever else the map asked for went out with them.
    ASSERT_TRUE(waitUntil([&] {
        const auto visible = screen->map()->visibleTiles();
        return std::all_of(visible.begin(), visible.end(), [&](const auto& t) { return screen->map()->hasTile(t); });
    }));
    h.settle();
    // Equal counts after settling mean that no tile was fetched twice and none outside the view.
    EXPECT_EQ(tiles.requests().size(), screen->map()->visibleTiles().size());
    for (const auto& r : tiles.requests()) {
        EXPECT_TRUE(r.path.startsWith("/15/")) << r.path.toStdString();
        EXPECT_EQ(r.userAgent, "TileMapView (hn.quenvira.pos)");
    }
}

// One row of what is known about the two positions, and the outcome. The name becomes part of the
// test's name, so it must be unique and made of letters, digits or underscores. stateEnd is left
// empty when markers is 0, because the test returns before reading it.
struct PartialCase {
    const char* name;
    std::optional<double> customerLatitude;  // 95 is out of range: a bad row from the server
    bool driver, driverAssigned;
    const char* stateEnd;
    int markers;
};

class PartialPositions : public MapFixture, public ::testing::WithParamInterface<PartialCase> {};

TEST_P(PartialPositions, CentreAndStateLineFollowWhatIsKnown) {
    const PartialCase& c = GetParam();
    const QString id = "DEMO-ENTREGA-2";
    // An empty optional compares unequal to a number, so a missing latitude and the out-of-range
    // 95 both count as no customer.
    const bool customer = c.customerLatitude == 14.0938;
    // The longitude is present in each case, so the latitude alone decides: half a pair, or a pair
    // with one bad value, must give no customer marker.
    setPositions(id, c.customerLatitude, std::optional(-87.1832),
                 c.driver ? std::optional(14.0979) : std::nullopt, c.driver ? std::optional(-87.1905) : std::nullopt);
    if (!c.driverAssigned) {
        await(h.database->customStatement(QStringLiteral("UPDATE deliveries SET driver_id = NULL, driver_name = NULL")));
    }
    auto* screen = open(id);
    // With no usable position the screen shows a message in place of the map, so the checks on
    // camera and state line do not apply.
    if (c.markers == 0) {
        ASSERT_TRUE(waitUntil([&] { return screen->state()->state() == ui::StateView::State::Message; }));
        EXPECT_EQ(screen->state()->messageText(), QString::fromUtf8("Todavía no hay ubicación para esta entrega."));
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return screen->map()->markers().size() == c.markers; }));
    EXPECT_TRUE(screen->stateLine()->text().endsWith(QString::fromUtf8(c.stateEnd))) << screen->stateLine()->text().toStdString();
    // The driver's position wins whenever it is known. DriverOnly and CustomerOutOfRange centre on
    // 14.0979, and CustomerOnly falls back to 14.0938.
    EXPECT_DOUBLE_EQ(screen->map()->centerLatitude(), c.driver ? 14.0979 : 14.0938);
    // Checks which marker survived: the customer's comes first when valid, otherwise the first one
    // is the driver's and has another tooltip.
    EXPECT_EQ(customer, screen->map()->markers().first().tooltip == "Cliente");
}

INSTANTIATE_TEST_SUITE_P(
    Deliveries, PartialPositions,
    ::testing::Values(PartialCase{"CustomerOnly", 14.0938, false, true, "aún sin señal del repartidor", 1},
                      PartialCase{"DriverOnly", std::nullopt, true, true, "el cliente no compartió su ubicación", 1},
                      PartialCase{"CustomerOutOfRange", 95.0, true, true, "el cliente no compartió su ubicación", 1},
                      PartialCase{"Nothing", std::nullopt, false, true, "", 0},
                      PartialCase{"NothingValid", 95.0, false, true, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MapFixture, ANewDriverPositionMovesTheCameraAtTheCurrentZoom) {
    auto* screen = open("DEMO-ENTREGA-2");
    // The map must be ready before the test moves it, or the screen's reaction to readiness could
    // come after the pan and undo it.
    ASSERT_TRUE(waitUntil([&] { return screen->map()->markers().size() == 2 && screen->map()->isReady(); }));
    QCoreApplication::sendPostedEvents();  // the screen hears of the ready map
    screen->map()->setZoom(17);
    screen->map()->setCenter(14.2, -87.3);  // the user panned away
    // A change that leaves the driver where he was does not move the camera.
    await(h.database->update(h.database->deliveries(), h.database->deliveries().orderId.equals("DEMO-ENTREGA-2"),
                             db::DeliveriesCompanion{.zone = QString("Otra zona")}));
    // The window ends when the value the screen follows carries the change.
    ASSERT_TRUE(waitUntil([&] {
        // Reads the same provider value that feeds the screen, so the wait ends on the new zone
        // and not merely on the finished database write.
        const auto value = h.container->read(deliveryProvider(QString("DEMO-ENTREGA-2")));
        const auto* v = value.valueOrNull();
        return v && *v && (*v)->zone == QString("Otra zona");
    }));
    QCoreApplication::sendPostedEvents();
    EXPECT_DOUBLE_EQ(screen->map()->centerLatitude(), 14.2);
    // The driver moves from 14.0979 to 14.0990, so the camera leaves the panned spot at 14.2 and
    // goes to him. The zoom stays at the 17 set above and does not return to the opening 15.
    setPositions("DEMO-ENTREGA-2", 14.0938, -87.1832, 14.0990, -87.1880);
    ASSERT_TRUE(waitUntil([&] { return screen->map()->centerLatitude() == 14.0990; }));
    EXPECT_DOUBLE_EQ(screen->map()->centerLongitude(), -87.1880);
    EXPECT_EQ(screen->map()->zoom(), 17);
}

TEST_F(MapFixture, SyncsEveryFifteenSecondsOnlyOnAConnectedTerminal) {
    auto* connected = open("DEMO-ENTREGA-2", true);
    EXPECT_TRUE(connected->isSyncing());
    // The interval is read from the timer, so the test need not wait fifteen seconds for a sync.
    EXPECT_EQ(connected->syncTimer().interval(), 15000);
    auto* demo = open("DEMO-ENTREGA-2", false);
    EXPECT_FALSE(demo->isSyncing());
}

TEST_F(MapFixture, ARemovedDeliveryShowsNoMap) {
    auto* screen = open("DEMO-ENTREGA-2");
    ASSERT_TRUE(waitUntil([&] { return screen->map()->markers().size() == 2; }));
    // Deletes the row under an open screen. The markers give way to a message, and the title drops
    // from "Entrega WEB-000011" to the bare "Entrega".
    await(h.database->deleteWhere(h.database->deliveries()));
    ASSERT_TRUE(waitUntil([&] { return screen->state()->state() == ui::StateView::State::Message; }));
    EXPECT_EQ(screen->title(), "Entrega");
}

TEST_F(MapFixture, Screenshots) {
    auto* screen = open("DEMO-ENTREGA-2");
    ASSERT_TRUE(waitUntil([&] { return screen->map()->markers().size() == 2; }));
    // Waits for each visible tile, so that the picture has no blank squares that depend on timing.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& t : screen->map()->visibleTiles())
            if (!screen->map()->hasTile(t)) return false;
        return true;
    }));
    h.screenshots("delivery_map");
}
