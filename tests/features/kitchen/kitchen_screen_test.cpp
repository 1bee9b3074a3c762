/*
 * Drives KitchenScreen with real mouse taps over a seeded database and checks the cook's path from
 * a sent order to its finished lines. An order goes in through OrderRepository, the screen's
 * watched query groups its lines into one card per station, and a tap on a card writes the new
 * line status together with an "items.advance" operation and, outside the demonstration, asks for
 * a sync. The repository, the screen and the direct queries share the harness's database, so a
 * test can also change rows behind the screen's back. The display follows those changes
 * asynchronously, so the tests wait for the expected cards before they read or click them. Card
 * minutes, a failing query, the offline banner and the text layout are checked as well.
 */
#include "features/kitchen/kitchen_screen.h"

#include "core/data/local/query.h"
#include "core/data/repositories/order_repository.h"
#include "core/domain/status_words.h"
#include "core/providers/session_notifier.h"
#include "core/providers/shell_providers.h"
#include "core/providers/sync_providers.h"
#include "features/kitchen/kitchen_providers.h"
#include "features/kitchen/ticket_card.h"
#include "support/await.h"
#include "support/floor_harness.h"
#include "support/tap.h"
#include "support/wait.h"
#include "ui/kit/button.h"
#include "ui/kit/chip.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/list_tile.h"
#include "ui/kit/state_view.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace qv;
using qv::kitchen::TicketCard;
using qv::test::await;
using qv::test::waitUntil;

namespace {

// Orders opened here carry this id, and the ready list is watched for the same id; if the two
// differed, the finished line would not be expected in that list.
constexpr qint64 waiterId = 21;

// The order of the members matters: `orders` is built from `*h.database`, so the harness has to be
// declared first. It is then also destroyed last, after the repository that refers to its
// database.
struct KitchenFixture : ::testing::Test {
    test::FloorHarness h;
    OrderRepository orders{*h.database};

    void SetUp() override { h.seedDemo(); }

    // Opens an order on a table, adds the products and sends them; gives the order id.
    QString sendOrder(std::optional<qint64> table, const QList<std::pair<qint64, double>>& products,
                      std::optional<QString> note = std::nullopt) {
        // The channel follows from the table: sendOrder(3, ...) opens a `mesa` order for table 3,
        // while std::nullopt opens a `llevar` order without a table.
        const QString id = await(orders.open({.channel = table ? orderChannel::mesa : orderChannel::llevar,
                                              .tableId = table,
                                              .waiterId = waiterId,
                                              .terminalCode = QStringLiteral("T01")}));
        // Each product is awaited before the next one is added, so line ids follow the order of
        // the list, which lineStatuses() relies on. The one note goes to every line of the order.
        for (const auto& [product, quantity] : products)
            await(orders.addItem(id, {.productId = product, .quantity = quantity, .notes = note}));
        await(orders.sendToKitchen(id));
        return id;
    }

    KitchenScreen* open() { return h.show(new KitchenScreen(*h.container)); }

    // Reads the stored statuses rather than what the cards show. Sorting by line id makes the
    // position in the list match the order in which the products were added, so a whole list can
    // be compared.
    QStringList lineStatuses(const QString& orderId) {
        const auto& items = h.database->orderItems();
        QStringList out;
        for (const auto& i : await(h.database->get(db::select(items).where(items.orderId.equals(orderId)).orderBy({items.id.asc()}))))
            out << i.status;
        return out;
    }

    // Counts recorded requests, not lines: one advance that moves two lines gives one operation
    // here.
    QList<db::OutboxOp> ops(const QString& type) {
        const auto& t = h.database->outboxOps();
        return await(h.database->get(db::select(t).where(t.type.equals(type))));
    }

    // Gives the first card with that destination, so it picks out a single card only when the
    // order has all its lines at one station. The result is null while no such card is on display,
    // which callers inside a wait have to allow for.
    static TicketCard* cardFor(KitchenScreen* s, const QString& destination) {
        for (auto* c : s->cards())
            if (c->ticket().destination == destination) return c;
        return nullptr;
    }

};

}  // namespace

TEST_F(KitchenFixture, SentOrderShowsOneCardPerStationAndAdvancesThroughTheStages) {
    // Two kitchen dishes (one with a note) and a drink: the kitchen and the bar each get a card.
    const QString id = sendOrder(3, {{3, 2}, {1, 1}});
    // The drink is added after the first send, so the order needs a second one. Its line then gets
    // a card of its own beside the kitchen's, with the same destination.
    await(orders.addItem(id, {.productId = 6, .quantity = 1}));
    await(orders.sendToKitchen(id));
    auto* screen = open();
    ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 2; }));
    EXPECT_EQ(screen->chips().size(), 3);  // "Todas", "Cocina caliente", "Barra"

    TicketCard* kitchen = nullptr;
    for (auto* c : screen->cards())
        if (c->ticket().stationName == "Cocina caliente") kitchen = c;
    ASSERT_NE(kitchen, nullptr);
    EXPECT_EQ(kitchen->ticket().destination, "Mesa 3");
    ASSERT_EQ(kitchen->lineRows().size(), 2);
    auto* first = qobject_cast<ui::ListTile*>(kitchen->lineRows()[0]);
    EXPECT_EQ(first->titleLabel()->text(), QString::fromUtf8("2 × Hamburguesa clásica"));
    EXPECT_TRUE(kitchen->startButton()->isVisible());

    // "Empezar": both kitchen lines in preparation, the bar line untouched, one operation recorded.
    QTest::mouseClick(kitchen->startButton(), Qt::LeftButton);
    // `kitchen` is still used after the refresh, so this also relies on the screen keeping the
    // card widget and changing its buttons in place instead of building a new card.
    ASSERT_TRUE(waitUntil([&] {
        auto* c = cardFor(screen, "Mesa 3");
        return c && !kitchen->startButton()->isVisible();
    }));
    EXPECT_EQ(lineStatuses(id).count(lineStatus::enPreparacion), 2);
    EXPECT_EQ(lineStatuses(id).count(lineStatus::enviado), 1);
    ASSERT_EQ(ops("items.advance").size(), 1);
    // The sync is asked once the advance is written.
    EXPECT_TRUE(waitUntil([&] { return h.syncRuns() == 1; }));
    for (QWidget* row : kitchen->lineRows())
        EXPECT_EQ(row->findChild<ui::IconView*>()->accessibleName(), "Preparando");

    // A tap on one line makes it ready; the card stays with the other one.
    QTest::mouseClick(kitchen->lineRows()[0], Qt::LeftButton);
    // The finished line leaves the card, so two rows become one. The row pointer clicked above
    // must not be used after this point.
    ASSERT_TRUE(waitUntil([&] { return kitchen->lineRows().size() == 1; }));
    EXPECT_EQ(lineStatuses(id).count(lineStatus::listo), 1);

    // "Todo listo" closes the card.
    QTest::mouseClick(kitchen->allReadyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 1; }));
    EXPECT_EQ(screen->cards()[0]->ticket().stationName, "Barra");
    EXPECT_EQ(ops("items.advance").size(), 3);
    EXPECT_TRUE(waitUntil([&] { return h.syncRuns() == 3; }));
}

// "Empezar" turns into a full-width "Todo listo" under the cook's finger: the second tap of a
// double tap must not finish the whole ticket.
TEST_F(KitchenFixture, ADoubleTapOnEmpezarDoesNotFinishTheTicket) {
    const QString id = sendOrder(3, {{3, 2}, {1, 1}});
    auto* screen = open();
    ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 1; }));
    TicketCard* card = screen->cards()[0];
    ASSERT_TRUE(card->startButton()->isVisible());
    // The spot is kept in window coordinates because the second tap has to hit whatever lies there
    // by then, not a chosen button. It must be taken while "Empezar" is still visible and laid
    // out.
    const QPoint spot = card->startButton()->mapTo(&h.window, card->startButton()->rect().center());
    // Counts what the card asks for, apart from what reaches the database. A refused tap therefore
    // shows at once as an unchanged count, with no need to wait for a write that should not come.
    QSignalSpy advances(card, &TicketCard::advanceRequested);

    // The tap times are given explicitly, counted from this one: a tap at +180 must be refused and
    // one at +1500 accepted, so the card's guard has to end somewhere between the two.
    const quint64 t0 = test::freshTapTime();
    ASSERT_TRUE(test::tapAt(&h.window, spot, t0));
    ASSERT_EQ(advances.count(), 1);
    // The second tap means something only after the buttons have changed places; before that it
    // would land on "Empezar" again.
    ASSERT_TRUE(waitUntil([&] { return !card->startButton()->isVisible(); }));
    // The filled "Todo listo" now stands where "Empezar" was.
    ASSERT_TRUE(card->allReadyButton()->geometry().contains(card->allReadyButton()->parentWidget()->mapFrom(&h.window, spot)));

    ASSERT_TRUE(test::tapAt(&h.window, spot, t0 + 180));
    EXPECT_EQ(advances.count(), 1);  // refused at the press: nothing started
    EXPECT_EQ(lineStatuses(id), QStringList({lineStatus::enPreparacion, lineStatus::enPreparacion}));
    ASSERT_EQ(ops("items.advance").size(), 1);

    // A deliberate tap a moment later finishes it.
    ASSERT_TRUE(test::tapAt(&h.window, spot, t0 + 1500));
    EXPECT_EQ(advances.count(), 2);
    ASSERT_TRUE(waitUntil([&] { return screen->cards().isEmpty(); }));
    EXPECT_EQ(lineStatuses(id), QStringList({lineStatus::listo, lineStatus::listo}));
}

TEST_F(KitchenFixture, EveryTicketOfAnOrderGetsItsOwnCardEvenWhenStationNamesRepeat) {
    // Station 1 is called like the default ticket of lines without a known station, and a new
    // station 3 is called like station 2: five tickets, five names only partly distinct.
    const auto& stations = h.database->kitchenStations();
    // The station names are changed before the order is sent and the screen opened, so the first
    // cards are already built with the repeated names.
    await(h.database->update(stations, stations.id.equals(1), db::KitchenStationsCompanion{.name = QString("Cocina")}));
    await(h.database->insert(stations, db::KitchenStationsCompanion{.id = 3, .name = QString("Barra")}));
    const QString id = sendOrder(2, {{1, 1}, {3, 1}, {4, 1}, {6, 1}, {7, 1}});
    const auto& items = h.database->orderItems();
    const auto lines = await(h.database->get(db::select(items).where(items.orderId.equals(id)).orderBy({items.id.asc()})));
    ASSERT_EQ(lines.size(), 5);
    // One entry per line, in line id order. The null and the unknown 99 have no station row, yet
    // they must stay two separate tickets, and neither may merge with station 1, which now has the
    // same name. Grouping by name would give two cards instead of five.
    const QList<std::optional<qint64>> stationOf{1, std::nullopt, 99, 2, 3};
    for (int i = 0; i < 5; ++i)
        await(h.database->update(items, items.id.equals(lines[i].id),
                                 db::OrderItemsCompanion{.kitchenStationId = stationOf[i]}));

    auto* screen = open();
    ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 5; })) << screen->cards().size();
    QList<std::optional<qint64>> shown;
    for (auto* c : screen->cards()) {
        ASSERT_EQ(c->lineRows().size(), 1);
        shown << c->ticket().stationId;
    }
    // Compares the order as well as the ids: the cards must come as 1, none, 99, 2, 3, and the
    // ticket has to keep the raw 99 rather than turn it into an empty id.
    EXPECT_EQ(shown, stationOf);

    // Each card advances its own line; the others stay until their turn.
    for (int left = 5; left > 0; --left) {
        QTest::mouseClick(screen->cards().last()->allReadyButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == left - 1; })) << left;
    }
    EXPECT_EQ(lineStatuses(id), QStringList(5, lineStatus::listo));
}

TEST_F(KitchenFixture, TheSyncAfterAnAdvancePushesIt) {
    h.connectToServer();
    const QString id = sendOrder(4, {{2, 1}});
    auto* screen = open();
    ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 1; }));
    // Drops the requests recorded so far, so that the pull awaited below can only be one made
    // after this point.
    h.server.clearRequests();
    QTest::mouseClick(screen->cards()[0]->allReadyButton(), Qt::LeftButton);
    // The pushes that the advance asks for already carry it: the advance was written first.
    auto pushedTypes = [&] {
        // Collects the operation types of every recorded push, since the advance may travel in a
        // later push or beside other operations. An operation without a type adds an empty string
        // instead of throwing.
        QStringList types;
        for (const auto& request : h.server.requestsTo("POST", "/api/v1/staff/sync/push")) {
            const Json body = request.json();
            for (const auto& op : body["ops"]) types << QString::fromStdString(op.value("type", std::string()));
        }
        return types;
    };
    // A recorded pull is taken as the sign that the pushes are already on record, so the check
    // relies on a sync pushing before it pulls.
    ASSERT_TRUE(waitUntil([&] { return !h.server.requestsTo("GET", "/api/v1/staff/sync/pull").isEmpty(); }));
    EXPECT_TRUE(pushedTypes().contains("items.advance")) << pushedTypes().join(",").toStdString();
    EXPECT_EQ(lineStatuses(id), QStringList{lineStatus::listo});
}

// In the demonstration the cook's taps ask for no sync: nothing can fail, and no sync error
// reaches the display.
TEST_F(KitchenFixture, TheDemonstrationAdvancesWithoutASyncOrItsError) {
    // The session has to be in place before the taps. Without it the same buttons do run a sync,
    // as the counts in the first test show.
    h.container->notifier(sessionProvider).signIn(Session{.role = AppRole::cocinero, .displayName = "Demo"});
    const QString id = sendOrder(3, {{3, 1}});
    auto* screen = open();
    ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 1; }));
    auto& controller = h.container->notifier(syncControllerProvider);

    QTest::mouseClick(screen->cards()[0]->startButton(), Qt::LeftButton);
    // The advance is read back after it was written, and so after the sync it would ask for.
    ASSERT_TRUE(waitUntil([&] { return ops("items.advance").size() == 1; }));
    // The first advance is awaited before this tap, so the line passes through both stages and
    // leaves two operations. The operations are still recorded in the demonstration; only the
    // request for a sync is left out.
    QTest::mouseClick(screen->cards()[0]->allReadyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ops("items.advance").size() == 2; }));
    EXPECT_EQ(lineStatuses(id), QStringList{lineStatus::listo});
    EXPECT_EQ(h.syncRuns(), 0);
    EXPECT_EQ(controller.state().phase, SyncPhase::idle);
    EXPECT_FALSE(controller.state().message.has_value());
    EXPECT_FALSE(screen->banner()->isVisible());
}

TEST_F(KitchenFixture, ReadyLinesReachTheWaitersList) {
    const QString id = sendOrder(5, {{2, 1}});
    auto& repo = h.container->read(kitchenRepositoryProvider);
    QList<ReadyItem> ready;
    // Listening starts before the line is ready, so the list has to be filled by a later emission
    // of the watch. Each emission replaces `ready`, which is declared before `sub` and therefore
    // outlives it.
    auto sub = repo.watchReadyFor(waiterId).listen(nullptr, [&](const QList<ReadyItem>& items) { ready = items; });
    auto* screen = open();
    ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 1; }));
    QTest::mouseClick(screen->cards()[0]->allReadyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ready.size() == 1; }));
    EXPECT_EQ(ready[0].orderId, id);
    EXPECT_EQ(ready[0].destination, "Mesa 5");
    EXPECT_EQ(ready[0].label, QString::fromUtf8("1 × Papas fritas"));
}

TEST_F(KitchenFixture, AnotherTerminalsChangesRebuildTheDisplay) {
    auto* screen = open();
    // An empty display is a message state and not merely zero cards, so waiting for it proves that
    // the first query result has arrived before any order exists.
    ASSERT_TRUE(waitUntil([&] { return screen->tickets()->state() == ui::StateView::State::Message; }));
    EXPECT_EQ(screen->tickets()->messageText(), "No hay comandas pendientes.");

    // Rows written by the sync or the LAN applier arrive through the same watched query.
    const QString id = sendOrder(std::nullopt, {{4, 1}});
    ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 1; }));
    EXPECT_TRUE(screen->cards()[0]->ticket().destination.startsWith("Para llevar "));
    // A second repository on the same database plays the other writer: the line goes to `listo`
    // without a tap, and the screen can learn of it only through its query.
    KitchenRepository other(*h.database);
    const auto& items = h.database->orderItems();
    const auto lines = await(h.database->get(db::select(items).where(items.orderId.equals(id))));
    await(other.advance(id, {lines[0].id}, lineStatus::listo));
    ASSERT_TRUE(waitUntil([&] { return screen->cards().isEmpty(); }));
    EXPECT_EQ(screen->tickets()->messageText(), "No hay comandas pendientes.");
}

TEST_F(KitchenFixture, ChoosingAStationFiltersTheCardsAndHidesTheStationName) {
    sendOrder(1, {{1, 1}, {7, 1}});
    auto* screen = open();
    ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 2 && screen->chips().size() == 3; }));
    for (auto* c : screen->cards())
        EXPECT_TRUE(c->findChildren<ui::Text*>().size() > 0);
    // Gathers all the texts of a card, so the check does not depend on which label holds the
    // station. The "|" between them keeps two neighbouring labels from forming a match together.
    auto numberLine = [](TicketCard* c) {
        QStringList texts;
        for (auto* t : c->findChildren<ui::Text*>()) texts << t->text();
        return texts;
    };
    EXPECT_TRUE(numberLine(screen->cards()[0]).join("|").contains(QString::fromUtf8(" · ")));

    QTest::mouseClick(screen->chips()[2], Qt::LeftButton);  // "Barra"
    // The 2 is the id of the station, while chips()[2] is a position: "Todas" is at 0 and the
    // stations follow. The two numbers merely coincide in the seeded data.
    ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 1 && screen->selectedStation() == 2; }));
    EXPECT_EQ(screen->cards()[0]->ticket().stationName, "Barra");
    EXPECT_FALSE(numberLine(screen->cards()[0]).join("|").contains("Barra"));
    EXPECT_TRUE(screen->chips()[2]->isSelected());
    // Tapping the selected chip keeps it selected.
    QTest::mouseClick(screen->chips()[2], Qt::LeftButton);
    EXPECT_TRUE(screen->chips()[2]->isSelected());
    EXPECT_FALSE(screen->chips()[0]->isSelected());
}

TEST_F(KitchenFixture, OneStationShowsNoChips) {
    // Removed before the screen opens, which leaves one station. With nothing to choose between,
    // even the "Todas" chip is left out.
    await(h.database->deleteWhere(h.database->kitchenStations(), h.database->kitchenStations().id.equals(2)));
    sendOrder(2, {{1, 1}});
    auto* screen = open();
    ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 1; }));
    EXPECT_TRUE(screen->chips().isEmpty());
}

TEST_F(KitchenFixture, AChosenStationThatIsNoLongerOfferedGivesBackEveryTicket) {
    // Chosen: "Barra"; then it goes with another station left (chips stay), or the stations
    // drop below two (no chips), or it is renamed only (still offered, still chosen).
    struct Case {
        const char* what;
        std::function<void(db::AppDatabase&)> change;
        std::optional<qint64> selection;
        // The expected number of chips includes "Todas": two stations give 3, and fewer than two
        // give 0 rather than 1 or 2.
        int chips;
    };
    const Case cases[] = {
        {"la estación elegida se va",
         [](db::AppDatabase& d) {
             // The new station goes in before the chosen one is deleted, so there are never fewer
             // than two stations. The chips thus stay on display throughout, and only the
             // selection has to be given up.
             await(d.insert(d.kitchenStations(), db::KitchenStationsCompanion{.id = 3, .name = QString("Postres")}));
             await(d.deleteWhere(d.kitchenStations(), d.kitchenStations().id.equals(2)));
         },
         std::nullopt, 3},
        {"queda una sola estación",
         [](db::AppDatabase& d) { await(d.deleteWhere(d.kitchenStations(), d.kitchenStations().id.equals(1))); },
         std::nullopt, 0},
        {"no queda ninguna", [](db::AppDatabase& d) { await(d.deleteWhere(d.kitchenStations(), std::nullopt)); },
         std::nullopt, 0},
        {"solo cambia de nombre",
         [](db::AppDatabase& d) {
             await(d.update(d.kitchenStations(), d.kitchenStations().id.equals(2),
                            db::KitchenStationsCompanion{.name = QString("Bar")}));
         },
         2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case deletes or renames stations, so each gets its own seeded database. The
        // fixture's sendOrder() writes to the shared harness, so the order is built here with a
        // repository of its own.
        test::FloorHarness fresh;
        fresh.seedDemo();
        OrderRepository repo{*fresh.database};
        const QString id = await(repo.open({.channel = orderChannel::mesa, .tableId = 1, .waiterId = waiterId,
                                            .terminalCode = QStringLiteral("T01")}));
        await(repo.addItem(id, {.productId = 1}));
        await(repo.addItem(id, {.productId = 7}));
        await(repo.sendToKitchen(id));
        auto* screen = fresh.show(new KitchenScreen(*fresh.container));
        ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 2 && screen->chips().size() == 3; }));
        QTest::mouseClick(screen->chips()[2], Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 1 && screen->selectedStation() == 2; }));

        c.change(*fresh.database);
        // When the chosen station is replaced by another, there are three chips before and after,
        // so this wait can end before the screen has reacted. The waits on the selection and the
        // cards below are the ones that follow the change.
        ASSERT_TRUE(waitUntil([&] { return screen->chips().size() == c.chips; })) << screen->chips().size();
        EXPECT_TRUE(waitUntil([&] { return screen->selectedStation() == c.selection; }));
        // A kept selection still shows the bar's card alone. A dropped one brings back both cards,
        // including the one whose station row may be gone, because the lines themselves are still
        // pending.
        EXPECT_TRUE(waitUntil([&] { return screen->cards().size() == (c.selection ? 1 : 2); })) << screen->cards().size();
        if (c.chips) {
            // "Todas" is marked exactly when no station is chosen, and the count below makes sure
            // that one chip, neither none nor two, is marked.
            EXPECT_EQ(screen->chips()[0]->isSelected(), !c.selection.has_value());
            int selected = 0;
            for (auto* chip : screen->chips()) selected += chip->isSelected() ? 1 : 0;
            EXPECT_EQ(selected, 1);
        }
    }
}

TEST_F(KitchenFixture, OfflineBannersFollowTheSyncStatus) {
    auto* screen = open();
    auto& controller = h.container->notifier(syncControllerProvider);
    EXPECT_FALSE(screen->banner()->isVisible());
    EXPECT_EQ(screen->arrivalLabel()->text(), "Cada 15 s");

    // The status is set directly on the controller, so no real connection is needed. With the link
    // to the local till up, orders still arrive, so the banner explains this and offers no retry.
    controller.setState(SyncStatus{.phase = SyncPhase::offline, .realtime = false, .lanLinked = true});
    ASSERT_TRUE(waitUntil([&] { return screen->banner()->isVisible(); }));
    EXPECT_EQ(screen->bannerText()->text(), QString::fromUtf8("Sin internet. Los pedidos están llegando por la caja del local."));
    EXPECT_FALSE(screen->retryButton()->isVisible());

    // `lanLinked` is left at its default here, which brings the other message and the retry
    // button.
    controller.setState(SyncStatus{.phase = SyncPhase::offline});
    EXPECT_TRUE(waitUntil([&] {
        return screen->bannerText()->text().startsWith(QString::fromUtf8("Sin conexión con el servidor ni con la caja"));
    }));
    ASSERT_TRUE(screen->retryButton()->isVisible());
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    // Waiting for the run to end matters as much as counting it: a sync still running could
    // overwrite the status that is set next.
    EXPECT_TRUE(waitUntil([&] { return h.syncRuns() == 1 && !controller.isRunning(); }));

    // The phase and the arrival label are independent: `realtime` alone turns "Cada 15 s" into "En
    // vivo", and an error phase does not bring up the offline banner.
    controller.setState(SyncStatus{.phase = SyncPhase::error, .realtime = true});
    EXPECT_TRUE(waitUntil([&] { return screen->arrivalLabel()->text() == "En vivo"; }));
    EXPECT_FALSE(screen->banner()->isVisible());
}

TEST(KitchenTicketCard, MinutesAndLatenessFollowTheSentTime) {
    struct Case {
        qint64 secondsAgo;
        QString text;
        bool late;
    };
    const QDateTime now(QDate(2026, 3, 5), QTime(12, 0));
    // Minutes are whole and rounded down: 899 s gives 14 and is on time, 900 s gives 15 and is
    // late. A sent time 300 s in the future, as from a clock that runs ahead, shows 0 instead of
    // -5, and 60000 s, which is 1000 minutes, is held at 999.
    for (const Case& c : {Case{14 * 60 + 59, "14 min", false}, Case{15 * 60, QString::fromUtf8("15 min · atrasado"), true},
                          Case{-300, "0 min", false}, Case{1000 * 60, QString::fromUtf8("999 min · atrasado"), true}}) {
        TicketCard card;
        KitchenTicket t{.orderId = "o", .number = "T01-000001", .destination = "Mesa 1", .stationName = "Barra",
                        .sentAt = now.addSecs(-c.secondsAgo)};
        // The current time is passed in, so the limits can be tested to the second without
        // depending on the clock of the machine.
        card.setTicket(t, now, true);
        EXPECT_EQ(card.minutesText(), c.text) << c.secondsAgo;
        EXPECT_EQ(card.isLate(), c.late) << c.secondsAgo;
    }
}

TEST_F(KitchenFixture, AFailingTicketQueryShowsItsError) {
    // Uses a harness of its own because the provider is overridden when the harness is built. The
    // override ignores the station and reports an error as soon as it is listened to, without ever
    // giving a list.
    test::FloorHarness failing({kitchenTicketsProvider.overrideWith([](Ref&, std::optional<qint64>) {
        return Stream<QList<KitchenTicket>>([](Sink<QList<KitchenTicket>> sink) {
            sink.error(std::make_exception_ptr(std::runtime_error("disco lleno")));
            return Subscription();
        });
    })});
    auto* screen = failing.show(new KitchenScreen(*failing.container));
    ASSERT_TRUE(waitUntil([&] { return screen->tickets()->state() == ui::StateView::State::Message; }));
    // The user reads a general explanation; the exception's own text, "disco lleno", is not part
    // of it.
    EXPECT_EQ(screen->tickets()->messageText(), "No se pudieron leer las comandas: los datos guardados en este equipo no se pudieron leer.");
}

TEST_F(KitchenFixture, Screenshots) {
    const QString late = sendOrder(3, {{3, 2}, {1, 1}}, QStringLiteral("sin cebolla"));
    const QString started = sendOrder(std::nullopt, {{4, 1}, {8, 2}});
    const auto& items = h.database->orderItems();
    // One ticket waiting 20 minutes, one being cooked.
    await(h.database->update(items, items.orderId.equals(late),
                             db::OrderItemsCompanion{.sentAt = QDateTime::currentDateTime().addSecs(-20 * 60)}));
    const auto lines = await(h.database->get(db::select(items).where(items.orderId.equals(started))));
    await(h.container->read(kitchenRepositoryProvider).advance(started, {lines[0].id}, lineStatus::enPreparacion));
    auto* screen = open();
    // Three cards come from two orders: the table's dishes share one station, while the two
    // takeaway products go to different ones.
    ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 3; }));
    h.screenshots("kitchen");
}

namespace {

const QString allergyNote = QString::fromUtf8(
    "sin cebolla y con la salsa aparte por favor, el cliente es alérgico al ajo, muy importante");

// Every text of `w` gets the height its wrapped lines need, no two texts overlap and all of
// them lie inside `frame`.
void expectWholeTexts(QWidget* frame, QWidget* w, const char* what) {
    const auto texts = w->findChildren<ui::Text*>();
    for (int i = 0; i < texts.size(); ++i) {
        ui::Text* t = texts[i];
        // Hidden labels keep whatever geometry they had last and empty ones have nothing to cut
        // off, so neither may count as too small or overlapping.
        if (!t->isVisibleTo(frame) || t->text().isEmpty()) continue;
        // The height of a wrapped text depends on its width, so it is asked for at the width the
        // label really has; its plain size hint could assume another number of lines.
        const int need = t->wordWrap() ? t->heightForWidth(t->width()) : t->sizeHint().height();
        EXPECT_GE(t->height(), need) << what << ": " << t->text().toStdString();
        // The labels have different parents, so their own positions cannot be compared. Mapping
        // them all to `frame` puts them in one coordinate system.
        const QRect r(t->mapTo(frame, QPoint(0, 0)), t->size());
        EXPECT_TRUE(frame->rect().contains(r)) << what << ": " << t->text().toStdString();
        // Starts after `i`, so each pair is compared once and no label is compared with itself.
        // Labels that only touch do not count: one covering rows 0 to 19 and the next starting at
        // 20 do not intersect.
        for (int j = i + 1; j < texts.size(); ++j) {
            ui::Text* u = texts[j];
            if (!u->isVisibleTo(frame) || u->text().isEmpty()) continue;
            const QRect o(u->mapTo(frame, QPoint(0, 0)), u->size());
            EXPECT_FALSE(r.intersects(o)) << what << ": " << t->text().toStdString() << " / " << u->text().toStdString();
        }
    }
}

}  // namespace

TEST_F(KitchenFixture, ALongNoteAndEveryOptionShowWhole) {
    // Built by hand because sendOrder() takes no modifiers and would put the note on both lines.
    const QString id = await(orders.open({.channel = orderChannel::mesa, .tableId = 6, .waiterId = waiterId,
                                          .terminalCode = QStringLiteral("T01")}));
    await(orders.addItem(id, {.productId = 3, .quantity = 1, .modifierIds = {2, 4}, .notes = allergyNote}));
    await(orders.addItem(id, {.productId = 1, .quantity = 2}));
    await(orders.sendToKitchen(id));
    auto* screen = open();
    ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 1 && screen->cards()[0]->lineRows().size() == 2; }));
    TicketCard* card = screen->cards()[0];
    // The buttons stay under the last line, once the card is laid out.
    const auto buttonsUnderLastLine = [&] {
        // Checks both ends: the button's top is not above the bottom of the last row, and its
        // lower edge is still inside the card. The second part catches a card left too short for
        // its wrapped note.
        const QRect last(card->lineRows()[1]->mapTo(card, QPoint(0, 0)), card->lineRows()[1]->size());
        return card->allReadyButton()->mapTo(card, QPoint(0, 0)).y() >= last.bottom() &&
               card->allReadyButton()->mapTo(card, QPoint(0, card->allReadyButton()->height())).y() <= card->height();
    };
    EXPECT_TRUE(waitUntil(buttonsUnderLastLine));
    auto* burger = qobject_cast<ui::ListTile*>(card->lineRows()[0]);
    // The note must appear unshortened and between the "**" marks, in the same subtitle as the
    // chosen options.
    EXPECT_TRUE(burger->subtitleLabel()->text().contains(QString::fromUtf8("** ") + allergyNote + " **"));
    expectWholeTexts(card, card, "tarjeta");
    h.screenshots("kitchen_long_note");
}


// A tap changes its own line only: the card's other rows and the other cards keep their widgets
// (nothing else is built or laid out again), and the card shrinks to the lines it has left.
TEST_F(KitchenFixture, ATapTouchesOnlyItsLineAndTheCardFollows) {
    // The products of each order share one station, so there is one card per table and cardFor()
    // is unambiguous.
    sendOrder(3, {{3, 1}, {1, 1}, {2, 1}});
    sendOrder(4, {{4, 1}, {5, 1}});
    auto* screen = open();
    ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 2; }));
    TicketCard* tapped = cardFor(screen, "Mesa 3");
    TicketCard* other = cardFor(screen, "Mesa 4");
    ASSERT_TRUE(tapped && other);
    ASSERT_EQ(tapped->lineRows().size(), 3);
    // Placed at the height its layout asks for now, not at one kept from before.
    const auto laidOut = [](TicketCard* c) {
        return c->height() == std::max(c->layout()->totalSizeHint().height(), c->layout()->totalHeightForWidth(TicketCard::width));
    };
    // The height has to settle first; a value taken in the middle of layout would make the later
    // comparison with `heightBefore` meaningless.
    ASSERT_TRUE(waitUntil([&] { return laidOut(tapped) && laidOut(other); }));
    const int heightBefore = tapped->height();
    // Holds the widget pointers themselves, so the comparisons below fail if a row is rebuilt,
    // even when the new row would look the same.
    const QList<QWidget*> kept = tapped->lineRows().mid(1);
    const QList<QWidget*> otherRows = other->lineRows();

    QTest::mouseClick(tapped->lineRows()[0], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return tapped->lineRows().size() == 2; }));
    EXPECT_EQ(tapped->lineRows(), kept);
    EXPECT_EQ(other->lineRows(), otherRows);
    // Being shorter is not enough: the card must also match the height its layout now asks for, so
    // that no gap stays where the row was.
    EXPECT_TRUE(waitUntil([&] { return tapped->height() < heightBefore && laidOut(tapped); }));
    expectWholeTexts(tapped, tapped, "tarjeta");

    // "Empezar" changes the stage of the rows in place.
    QTest::mouseClick(tapped->startButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* row : tapped->lineRows())
            if (row->findChild<ui::IconView*>()->accessibleName() != "Preparando") return false;
        return true;
    }));
    // Same pointers in the same order after the change of stage, so "Empezar" has to update the
    // existing rows rather than replace them.
    EXPECT_EQ(tapped->lineRows(), kept);
    EXPECT_TRUE(waitUntil([&] { return laidOut(tapped); }));
}
