/*
 * Runs the deliveries board over a seeded demo database and checks it from both ends: what the
 * cards show and what ends up stored. A typical test opens the board for one role, clicks a card's
 * button, answers the dialog if there is one, and then waits for the row to change. The write
 * reaches the database first, and the cards follow by watching it. Outbox entries and the message
 * text tell a real change from a refused one. Two plain tests at the end cover age labels and map
 * links without a board.
 */
#include "features/deliveries/deliveries_screen.h"

#include "core/data/local/query.h"
#include "core/domain/status_words.h"
#include "core/providers/sync_providers.h"
#include "features/deliveries/delivery_card.h"
#include "features/deliveries/delivery_providers.h"
#include "features/deliveries/delivery_labels.h"
#include "features/deliveries/delivery_map_screen.h"
#include "support/await.h"
#include "support/fake_url_launcher.h"
#include "support/floor_harness.h"
#include "support/wait.h"
#include "ui/kit/button.h"
#include "ui/kit/dialog.h"
#include "ui/kit/list_tile.h"
#include "ui/kit/overlay_panel.h"
#include "ui/kit/state_view.h"
#include "ui/kit/text.h"

#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace qv;
using qv::deliveries::DeliveryCard;
using qv::test::await;
using qv::test::waitUntil;

namespace {

const QString pendingId = QStringLiteral("DEMO-ENTREGA-1");   // WEB-000012, nobody has it
const QString onTheRoadId = QStringLiteral("DEMO-ENTREGA-2");  // WEB-000011, Carlos on his way

// The launcher is declared before the harness because the harness receives it as an override when
// it is built.
struct BoardFixture : ::testing::Test {
    std::shared_ptr<test::FakeUrlLauncher> launcher = std::make_shared<test::FakeUrlLauncher>();
    test::FloorHarness h{{ui::urlLauncherProvider.overrideWithValue(launcher)}};

    void SetUp() override { h.seedDemo(); }

    // The role decides which buttons a card offers, and for a driver the user id also decides
    // which deliveries are shown.
    static Session session(AppRole role, std::optional<qint64> userId = std::nullopt) {
        Session s;
        s.role = role;
        s.displayName = role == AppRole::repartidor ? QString::fromUtf8("Carlos Mejía") : QString("Ana Castillo");
        s.userId = userId;
        s.terminalCode = QStringLiteral("T01");
        return s;
    }
    // Gives null when no card turns up in time, so the database needs at least one delivery this
    // session may see. A test for an empty board has to open it first and remove the rows
    // afterwards.
    DeliveriesScreen* open(const Session& s) {
        auto* screen = h.show(new DeliveriesScreen(*h.container, s));
        return waitUntil([&] { return !screen->cards().isEmpty(); }) ? screen : nullptr;
    }
    // Reads the stored row anew on each call, which makes it fit for use inside a wait. It expects
    // the row to exist.
    db::Delivery row(const QString& id) {
        const auto& d = h.database->deliveries();
        return await(h.database->getSingle(db::select(d).where(d.orderId.equals(id))));
    }
    // Counts the queued operations of one type over all deliveries, so a test that acts twice sees
    // the sum.
    int ops(const QString& type) {
        const auto& t = h.database->outboxOps();
        return static_cast<int>(await(h.database->get(db::select(t).where(t.type.equals(type)))).size());
    }
};

}  // namespace

// The two demo deliveries stand for two stages, one on the road and one that nobody has, and the
// buttons differ accordingly.
TEST_F(BoardFixture, AManagerSeesEveryDeliveryWithItsLinesAndButtons) {
    auto* screen = open(session(AppRole::cajero, 2));
    ASSERT_EQ(screen->cards().size(), 2);
    // Open deliveries oldest first: the one on the road was created first.
    auto* road = screen->cards()[0];
    auto* pending = screen->cards()[1];
    EXPECT_EQ(road->titleText(), QString::fromUtf8("José Armando Castillo · WEB-000011"));
    EXPECT_EQ(road->statusText(), "En camino");
    EXPECT_EQ(road->lineTexts(), QStringList({QString("Res. Lomas del Guijarro, bloque C, casa 4"),
                                              QString::fromUtf8("+504 9888-1111 · Colonias del este"),
                                              QString::fromUtf8("Carlos Mejía · ubicación hace 1 min")}));
    EXPECT_EQ(road->amountText(), "Cobrar al entregar: L 285.00");
    // The kitchen line is empty once the delivery has left; the one still waiting below has it
    // filled in.
    EXPECT_EQ(road->kitchenText(), "");
    EXPECT_EQ(road->buttonLabels(), QStringList({"Entregado", "No se pudo entregar", QString::fromUtf8("Cómo llegar"), "Ver en el mapa"}));

    EXPECT_EQ(pending->statusText(), "Sin asignar");
    EXPECT_EQ(pending->kitchenText(), QString::fromUtf8("Cocina: en preparación"));
    EXPECT_EQ(pending->buttonLabels(), QStringList({"Asignar repartidor", QString::fromUtf8("Cómo llegar"), "Ver en el mapa"}));
}

// Takes one delivery from nobody to a driver, back to nobody and then to a partner. Each step
// waits for the stored row before the next click, since the click itself returns before the write
// is done.
TEST_F(BoardFixture, AssignChangeAndUnassignADriver) {
    auto* screen = open(session(AppRole::administrador, 1));
    auto* card = screen->card(pendingId);
    QTest::mouseClick(card->button("Asignar repartidor"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !h.options().isEmpty(); }));
    // No "Dejar sin asignar" for a delivery nobody has.
    EXPECT_EQ(h.options(), QStringList({QString::fromUtf8("Carlos Mejía"), QString::fromUtf8("Luis Ramírez"),
                                      QString::fromUtf8("Entregas Rápidas HN"), QString::fromUtf8("MotoMandados Express")}));
    ASSERT_TRUE(h.choose(QString::fromUtf8("Luis Ramírez")));
    // Status and driver are written together, so once the status has changed the driver id can be
    // read without another wait.
    ASSERT_TRUE(waitUntil([&] { return row(pendingId).status == deliveryStatus::asignado; }));
    EXPECT_EQ(row(pendingId).driverId, 60);
    EXPECT_TRUE(waitUntil([&] { return h.messageText() == QString::fromUtf8("Asignada a Luis Ramírez"); }));
    // One choice leaves one outbox entry and starts one sync run.
    EXPECT_EQ(ops("delivery.assign"), 1);
    EXPECT_TRUE(waitUntil([&] { return h.syncRuns() == 1; }));

    // The card learns of the new driver from the database, some time after the row has changed.
    // The card is looked up again by its id instead of relying on the earlier pointer.
    ASSERT_TRUE(waitUntil([&] { return screen->card(pendingId)->button("Cambiar repartidor") != nullptr; }));
    QTest::mouseClick(screen->card(pendingId)->button("Cambiar repartidor"), Qt::LeftButton);
    // The option to leave it unassigned appears now because the delivery has a driver.
    ASSERT_TRUE(waitUntil([&] { return h.options().contains("Dejar sin asignar"); }));
    ASSERT_TRUE(h.choose("Dejar sin asignar"));
    ASSERT_TRUE(waitUntil([&] { return row(pendingId).status == deliveryStatus::pendiente; }));
    // Unassigning clears the driver to no value at all, not to 0.
    EXPECT_FALSE(row(pendingId).driverId.has_value());
    EXPECT_TRUE(waitUntil([&] { return h.messageText() == "La entrega quedó sin asignar"; }));

    // A partner takes it.
    QTest::mouseClick(screen->card(pendingId)->button("Asignar repartidor"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !h.options().isEmpty(); }));
    ASSERT_TRUE(h.choose(QString::fromUtf8("MotoMandados Express")));
    // A partner is stored in a column of its own, apart from the driver id.
    ASSERT_TRUE(waitUntil([&] { return row(pendingId).partnerId == 2; }));
    EXPECT_TRUE(waitUntil([&] { return h.messageText() == QString::fromUtf8("La lleva MotoMandados Express"); }));
}

// The open dialog keeps offering the names it was built with, so a driver can be chosen who no
// longer exists. Such a choice must leave the delivery as it was.
TEST_F(BoardFixture, ADriverRemovedWhileTheDialogIsOpenChangesNothing) {
    auto* screen = open(session(AppRole::cajero, 2));
    QTest::mouseClick(screen->card(pendingId)->button("Asignar repartidor"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !h.options().isEmpty(); }));
    // Id 60 is Luis, and he is removed after the options are on screen and before one is chosen.
    await(h.database->deleteWhere(h.database->drivers(), h.database->drivers().id.equals(60)));
    // The board hands its cards the drivers as the watched list has them.
    ASSERT_TRUE(waitUntil([&] {
        const auto value = h.container->read(driversProvider);
        // The value is null while the list is still loading, which counts as not ready rather than
        // as a list without Luis.
        const auto* drivers = value.valueOrNull();
        return drivers && std::none_of(drivers->begin(), drivers->end(), [](const db::Driver& d) { return d.id == 60; });
    }));
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(h.choose(QString::fromUtf8("Luis Ramírez")));
    // The choice reaches the card through the event loop; whatever it still writes is queued
    // ahead of the statements below.
    QCoreApplication::sendPostedEvents();
    // Nothing is stored, nothing is queued for sync, and no message claims an assignment.
    EXPECT_EQ(row(pendingId).status, deliveryStatus::pendiente);
    EXPECT_EQ(ops("delivery.assign"), 0);
    EXPECT_EQ(h.messageText(), "");
}

TEST_F(BoardFixture, ADeliveryClosedMeanwhileSaysSoInsteadOfTheSuccessText) {
    auto* screen = open(session(AppRole::cajero, 2));
    auto* card = screen->card(onTheRoadId);
    // A copy taken while the delivery is still on the road, to be put back into the card later.
    const db::Delivery seen = card->delivery();
    // Another terminal closes it; this card still shows what it saw.
    await(h.database->update(h.database->deliveries(), h.database->deliveries().orderId.equals(onTheRoadId),
                             db::DeliveriesCompanion{.status = QString("fallido")}));
    // The board has to show the closed state before the old copy goes back in. Otherwise its
    // refresh could arrive afterwards and replace that copy, and the button would be gone.
    ASSERT_TRUE(waitUntil([&] { return screen->card(onTheRoadId)->statusText() == "No entregado"; }));
    screen->card(onTheRoadId)->setDelivery(seen, {}, {});
    QTest::mouseClick(screen->card(onTheRoadId)->button("Entregado"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return h.messageText() == QString::fromUtf8("Esa entrega ya se cerró."); }));
    // The action looks at the stored status and not at the card's copy, so the failed delivery
    // does not turn into a delivered one and no operation is queued.
    EXPECT_EQ(row(onTheRoadId).status, deliveryStatus::fallido);
    EXPECT_EQ(ops("delivery.advance"), 0);
}

// Goes through the confirmation twice, first backing out and then confirming, on the same
// delivery.
TEST_F(BoardFixture, NotDeliveredAsksFirst) {
    auto* screen = open(session(AppRole::repartidor, 6));
    auto* card = screen->card(onTheRoadId);
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card->button("No se pudo entregar"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ui::OverlayPanel::topmost(&h.window) != nullptr; }));
    auto* dialog = qobject_cast<ui::Dialog*>(ui::OverlayPanel::topmost(&h.window));
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->action("Volver"), Qt::LeftButton);
    // The answer reaches the card through the event loop; whatever it would write is queued
    // ahead of the read below.
    ASSERT_EQ(ui::OverlayPanel::topmost(&h.window), nullptr);
    test::FloorHarness::handlePosted();
    EXPECT_EQ(row(onTheRoadId).status, deliveryStatus::enCamino);
    EXPECT_EQ(ops("delivery.advance"), 0);

    QTest::mouseClick(screen->card(onTheRoadId)->button("No se pudo entregar"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ui::OverlayPanel::topmost(&h.window) != nullptr; }));
    dialog = qobject_cast<ui::Dialog*>(ui::OverlayPanel::topmost(&h.window));
    QTest::mouseClick(dialog->action(QString::fromUtf8("No se entregó")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return row(onTheRoadId).status == deliveryStatus::fallido; }));
    EXPECT_TRUE(waitUntil([&] { return h.messageText() == "Marcado como no entregado"; }));
    // The count covers both rounds, so 1 also shows that backing out queued nothing.
    EXPECT_EQ(ops("delivery.advance"), 1);
}

TEST_F(BoardFixture, ADriverSeesTheirOwnAndTheFreeOnesAndTakesOne) {
    // A third delivery, given to Luis, stays hidden from Carlos.
    auto third = db::DeliveriesCompanion::insert({.orderId = QString("OTRA"), .number = QString("WEB-000013"),
                                                  .orderStatus = QString("enviado"), .totalCents = 1000,
                                                  .address = QString("Col. Kennedy"), .createdAt = QDateTime::currentDateTime()});
    // Status and driver are set after the insert values are built. Driver 60 makes the delivery
    // belong to someone other than the session's user 6.
    third.status = QString("asignado");
    third.driverId = std::optional<qint64>(60);
    await(h.database->insert(h.database->deliveries(), third));
    auto* screen = open(session(AppRole::repartidor, 6));
    // Three rows are stored and two are shown: the one user 6 is already carrying and the one
    // nobody has.
    ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 2; }));
    EXPECT_EQ(screen->card("OTRA"), nullptr);
    EXPECT_TRUE(screen->card(pendingId)->buttonLabels().contains("Tomar entrega"));
    // A driver may take a free delivery but not hand it to somebody else.
    EXPECT_FALSE(screen->card(pendingId)->buttonLabels().contains("Asignar repartidor"));
    QTest::mouseClick(screen->card(pendingId)->button("Tomar entrega"), Qt::LeftButton);
    // Taking it stores the session's own user id as the driver, with no dialog in between.
    ASSERT_TRUE(waitUntil([&] { return row(pendingId).driverId == 6; }));
    EXPECT_TRUE(waitUntil([&] { return h.messageText() == "La entrega WEB-000012 es tuya"; }));
    // The button for leaving appears after the card has seen the new driver, so the next click
    // waits for it.
    ASSERT_TRUE(waitUntil([&] { return screen->card(pendingId)->buttonLabels().contains("Salir a entregar"); }));
    QTest::mouseClick(screen->card(pendingId)->button("Salir a entregar"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return row(pendingId).status == deliveryStatus::enCamino; }));
    EXPECT_TRUE(waitUntil([&] { return h.messageText() == "En camino con WEB-000012"; }));
}

// The link is opened within the click, which is why the launcher and the message are read without
// waiting.
TEST_F(BoardFixture, DirectionsOpenTheMapsLinkOrSayTheyCouldNot) {
    auto* screen = open(session(AppRole::repartidor, 6));
    QTest::mouseClick(screen->card(onTheRoadId)->button(QString::fromUtf8("Cómo llegar")), Qt::LeftButton);
    ASSERT_EQ(launcher->opened.size(), 1);
    // The destination is written as latitude and then longitude.
    EXPECT_EQ(launcher->opened[0].toString(QUrl::FullyEncoded),
              "https://www.google.com/maps/dir/?api=1&destination=14.0938,-87.1832");
    EXPECT_EQ(h.messageText(), "");
    // From here the launcher reports that it could not open the link, and the card has to tell the
    // user.
    launcher->succeeds = false;
    QTest::mouseClick(screen->card(onTheRoadId)->button(QString::fromUtf8("Cómo llegar")), Qt::LeftButton);
    EXPECT_EQ(h.messageText(), "No se pudo abrir la app de mapas.");
}

// The order is marked as paid before the board opens, so the first cards already show that nothing
// is to be collected.
TEST_F(BoardFixture, PaidOrdersAndEmptyBoards) {
    await(h.database->update(h.database->deliveries(), h.database->deliveries().orderId.equals(onTheRoadId),
                             db::DeliveriesCompanion{.orderStatus = QString("pagado")}));
    auto* screen = open(session(AppRole::cajero, 2));
    ASSERT_TRUE(waitUntil([&] { return screen->card(onTheRoadId)->amountText() == QString::fromUtf8("Ya está pagado"); }));
    // Without a condition this removes all deliveries. The open board notices and swaps its cards
    // for a message.
    await(h.database->deleteWhere(h.database->deliveries()));
    ASSERT_TRUE(waitUntil([&] { return screen->state()->state() == ui::StateView::State::Message; }));
    EXPECT_EQ(screen->state()->messageText(), "No hay pedidos a domicilio por ahora.");
}

// Both times are passed in, so the result does not depend on the clock of the machine.
TEST(DeliveryLabels, AgesReadInWholeUnits) {
    const QDateTime now(QDate(2026, 3, 5), QTime(12, 0));
    // Units are cut off, not rounded: 3599 seconds are still 59 minutes, and 3660 seconds are 1
    // hour with the extra minute dropped. An age of -30 lies in the future, as when two clocks
    // differ, and reads like a fresh one.
    const std::pair<qint64, const char*> cases[] = {
        {-30, "hace un momento"}, {59, "hace un momento"}, {60, "hace 1 min"}, {59 * 60 + 59, "hace 59 min"}, {61 * 60, "hace 1 h"}};
    for (const auto& [ago, text] : cases) EXPECT_EQ(agoLabel(now.addSecs(-ago), now), QString(text)) << ago;
}

TEST_F(BoardFixture, Screenshots) {
    auto* screen = open(session(AppRole::cajero, 2));
    // Both cards must be there before the pictures are taken.
    ASSERT_EQ(screen->cards().size(), 2);
    h.screenshots("deliveries");
}

// Default number formatting can turn small values into forms such as 1e-07, which do not belong in
// the link.
TEST(DeliveryDirections, CoordinatesAreWrittenInTheirShortestExactDecimalFormNeverWithAnExponent) {
    struct Case {
        double latitude, longitude;
        const char* destination;
    };
    // The digits are the fewest that read back as the same double. 1.0 / 3 needs sixteen, 0.1 +
    // 0.2 needs seventeen because the sum is not exactly 0.3, and 90 gets no decimal point. 1e-12
    // is spelled out with twelve decimals.
    for (const Case& c : {Case{14.0938, -87.1832, "14.0938,-87.1832"}, Case{0.00001, -0.0000001, "0.00001,-0.0000001"},
                          Case{90, -180, "90,-180"}, Case{1.0 / 3, 0.1 + 0.2, "0.3333333333333333,0.30000000000000004"},
                          Case{1e-12, 0, "0.000000000001,0"}}) {
        const QUrl url = deliveries::DeliveryCard::directionsUrl(c.latitude, c.longitude);
        // The parameter is checked once as a reader of the link would parse it and once within the
        // full encoded text, where the comma and the minus sign must stay unescaped.
        EXPECT_EQ(QUrlQuery(url).queryItemValue("destination").toStdString(), c.destination);
        EXPECT_EQ(url.toString(QUrl::FullyEncoded).toStdString(),
                  std::string("https://www.google.com/maps/dir/?api=1&destination=") + c.destination);
    }
}

