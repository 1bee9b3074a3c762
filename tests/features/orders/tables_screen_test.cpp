/*
 * Checks the table map: which reservations count, how a card names and colours its state, how
 * cards follow database changes, and which order a tap or the takeaway button opens. Map builds a
 * seeded floor with the screen already showing and offers waits for the overlay or order screen
 * that should appear next. Most checks change the database or click, then wait, because results
 * come back through streams and the event loop. The last test replaces the tables stream with one
 * it feeds by hand, to produce a read error on demand.
 */
#include "features/orders/tables_screen.h"

#include "core/data/local/sql_connection.h"
#include "core/data/repositories/kitchen_repository.h"
#include "features/orders/catalog_providers.h"
#include "core/providers/shell_providers.h"
#include "features/orders/floor_providers.h"
#include "features/orders/order_screen.h"
#include "features/orders/reference_dialog.h"
#include "features/orders/table_card.h"
#include "orders_fixture.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/kit/chip.h"
#include "ui/kit/floating_button.h"
#include "ui/kit/list_tile.h"
#include "ui/kit/overlay_panel.h"
#include "ui/kit/state_view.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qv;
using namespace qv::test;

namespace {

// A fixed moment, so that labels can be compared as text: 45 minutes later always reads 19:45.
const QDateTime now(QDate(2026, 12, 17), QTime(19, 0));

// Negative minutes give a reservation whose time has already passed. The factor 60 is there
// because addSecs takes seconds.
Reservation reservation(qint64 id, std::optional<qint64> table, int minutesFromNow, const QString& status) {
    Reservation r;
    r.id = id;
    r.code = QStringLiteral("R%1").arg(id);
    r.name = QStringLiteral("Cliente %1").arg(id);
    r.partySize = 4;
    r.startsAt = now.addSecs(minutesFromNow * 60);
    r.status = status;
    r.tableId = table;
    return r;
}

// The id is fixed at 1, so a row made here and fed through the tables stream is found as card(1).
db::DiningTable table(const QString& status, std::optional<QString> order = std::nullopt) {
    db::DiningTable t{};
    t.id = 1;
    t.name = "Mesa 1";
    t.area = "Salón";
    t.seats = 4;
    t.status = status;
    t.currentOrderId = order;
    return t;
}

// Members are built in declaration order and destroyed in reverse, so the window goes before the
// floor whose container its screens use.
struct Map {
    explicit Map(Session s = waiterSession()) : session(std::move(s)) {
        floor.seedDemo();
        screen = new TablesScreen(*floor.container, session);
        // Set before the screen is shown, so that reservations are never judged by the real time.
        screen->setClock([] { return now; });
        window.navigator->setRoot(screen);
        // Throws because GoogleTest's fatal assertions cannot be used in a constructor. The
        // exception fails the test before its body touches a missing card.
        if (!waitUntil([&] { return screen->card(12) != nullptr; })) throw std::runtime_error("the table map never showed");
    }
    // The cast is tried again on each check, so an overlay of another type, such as a sheet still
    // on top before the dialog, is passed over until a D is topmost. Null means that none came in
    // time, and callers must assert on it before use.
    template <class D>
    D* overlay() {
        D* d = nullptr;
        return waitUntil([&] { return (d = qobject_cast<D*>(ui::OverlayPanel::topmost(&window.window))); }) ? d : nullptr;
    }
    // Works like overlay, but looks at the top of the navigator: it stays null while the map
    // itself is on top.
    OrderScreen* opened() {
        OrderScreen* s = nullptr;
        return waitUntil([&] { return (s = qobject_cast<OrderScreen*>(window.navigator->top())); }) ? s : nullptr;
    }
    // Writes the row directly; the screen learns of it through its partners stream, so a test must
    // wait for that before it clicks.
    void addPartner(qint64 id, const QString& name, bool delivers) {
        await(floor.db().insert(floor.db().deliveryPartners(),
                                db::DeliveryPartnersCompanion{.id = id, .name = name, .delivers = delivers}));
    }

    Floor floor;
    TestWindow window;
    Session session;
    TablesScreen* screen;
};

}  // namespace

TEST(TablesScreen, ReservationWindowAndStateLabels) {
    // The entries bracket the window on both sides: 45 and 30 minutes ahead and 29 past are kept,
    // 61 ahead and 31 past are dropped. Table 4 drops out because its party is seated, and entry 5
    // because it has no table. That leaves tables 1 and 6.
    const QList<Reservation> list{
        reservation(1, 1, 45, "confirmada"), reservation(2, 2, 61, "confirmada"), reservation(3, 3, -31, "pendiente"),
        reservation(4, 4, 10, "sentada"),    reservation(5, std::nullopt, 5, "pendiente"),
        reservation(6, 6, -29, "pendiente"), reservation(7, 6, 30, "confirmada"),
    };
    const auto times = TablesScreen::reservationTimes(list, now);
    EXPECT_EQ(times.keys().size(), 2);
    EXPECT_EQ(times.value(1), now.addSecs(45 * 60));
    EXPECT_EQ(times.value(6), now.addSecs(30 * 60));  // the later entry of the list wins

    const std::optional<QDateTime> near = now.addSecs(45 * 60);
    // A near reservation turns a free table into a reserved one, with its time, but does not
    // override an occupied table. A table marked reserved without a known time shows the word
    // alone. A status the card does not know, here "limpieza", is shown as it stands in the
    // neutral tone.
    const struct {
        db::DiningTable t;
        std::optional<QDateTime> reservation;
        const char* label;
        ui::Card::Tone tone;
    } cases[] = {
        {table("libre"), std::nullopt, "Libre", ui::Card::Tone::Neutral},
        {table("libre"), near, "Reservada 19:45", ui::Card::Tone::Secondary},
        {table("ocupada"), near, "Ocupada", ui::Card::Tone::Error},
        {table("esperando_cuenta"), std::nullopt, "Pide la cuenta", ui::Card::Tone::Tertiary},
        {table("reservada"), std::nullopt, "Reservada", ui::Card::Tone::Secondary},
        {table("reservada"), near, "Reservada 19:45", ui::Card::Tone::Secondary},
        {table("fuera_servicio"), std::nullopt, "Fuera de servicio", ui::Card::Tone::Dimmed},
        {table("limpieza"), std::nullopt, "limpieza", ui::Card::Tone::Neutral},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TableCard::stateLabel(c.t, c.reservation), QString(c.label));
        EXPECT_EQ(TableCard::stateTone(c.t, c.reservation), c.tone) << c.label;
    }
}

// One screen stays open throughout, and each step writes to the database and waits for the
// matching card or chip to change with no reload asked for.
TEST(TablesScreen, CardsFollowTheDatabase) {
    Map m;
    EXPECT_EQ(m.screen->title(), "Mesas");
    EXPECT_EQ(m.screen->card(5)->stateText()->text(), "Libre");
    EXPECT_FALSE(m.screen->unprintedChip()->isVisible());
    auto& d = m.floor.db();
    // Reservations are read from a stored setting holding JSON. The time is written in UTC while
    // the card is expected to show 19:45, so it has to be converted back to local time on the way.
    await(m.floor.database.settings().write(
        "reservations",
        QString(R"([{"id":1,"code":"R1","name":"Ana","phone":null,"party_size":2,"starts_at":"%1","status":"confirmada",)"
                R"("table_id":3,"table_name":"Mesa 3","notes":null,"occasion":null}])")
            .arg(now.addSecs(45 * 60).toUTC().toString(Qt::ISODate))));
    ASSERT_TRUE(waitUntil([&] { return m.screen->card(3)->stateText()->text() == "Reservada 19:45"; }));

    await(d.update(d.diningTables(), d.diningTables().id.equals(qint64(7)),
                   db::DiningTablesCompanion{.status = QString("fuera_servicio")}));
    ASSERT_TRUE(waitUntil([&] { return m.screen->card(7)->stateText()->text() == "Fuera de servicio"; }));
    QTest::mouseClick(m.screen->card(7), Qt::LeftButton);
    // A tap that opens queues its order's transaction as it is handled; this later statement
    // would see it.
    EXPECT_TRUE(allOrders(d).isEmpty());

    // A ready line of this waiter's order marks its table.
    auto& repo = m.floor.container->read(orderRepositoryProvider);
    const QString order = await(repo.open({.channel = QString("mesa"), .tableId = 2, .waiterId = 7, .terminalCode = QString("T01")}));
    const QString line = await(repo.addItem(order, {.productId = 1}));
    await(repo.sendToKitchen(order));
    // A line that was only sent must not mark the table. This is read before the advance, so the
    // wait below can be met only by the line becoming ready.
    EXPECT_FALSE(m.screen->card(2)->readyMark()->isVisible());
    await(m.floor.container->read(kitchenRepositoryProvider).advance(order, {line}, "listo"));
    ASSERT_TRUE(waitUntil([&] { return m.screen->card(2)->readyMark()->isVisible(); }));

    // Unprinted jobs show the chip.
    auto job = db::PrintJobsCompanion::insert(
        {.orderId = order, .title = QString("Comanda"), .bytes = QByteArray("x"), .createdAt = now});
    await(d.insert(d.printJobs(), job));
    ASSERT_TRUE(waitUntil([&] { return m.screen->unprintedChip()->isVisible(); }));
    // The text carries the number of unprinted jobs. Exactly one is expected, the one just
    // inserted; this test adds no kitchen printer to the floor.
    EXPECT_EQ(m.screen->unprintedChip()->text(), "1 sin imprimir");
}

// A table whose order is ready shows "Listo para llevar" inside its card, and the card stands as
// tall as the other cards: the mark appearing moves nothing.
TEST(TablesScreen, AReadyTablesCardHoldsItsContentAtItsRowsHeight) {
    Map m;
    m.window.window.resize(1280, 720);
    auto& repo = m.floor.container->read(orderRepositoryProvider);
    const QString order = await(repo.open({.channel = QString("mesa"), .tableId = 5, .waiterId = 7, .terminalCode = QString("T01")}));
    const QString line = await(repo.addItem(order, {.productId = 1}));
    await(repo.sendToKitchen(order));
    await(m.floor.container->read(kitchenRepositoryProvider).advance(order, {line}, "listo"));
    TableCard* ready = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ready = m.screen->card(5)) && ready->readyMark()->isVisible(); }));
    // Lets pending layout work finish, since the mark can be visible before the card has its final
    // geometry.
    QCoreApplication::processEvents();
    for (qint64 neighbour : {4, 6}) EXPECT_EQ(ready->height(), m.screen->card(neighbour)->height()) << neighbour;
    // findChildren also returns nested widgets, whose own position is relative to their parent, so
    // each is mapped to the card before the comparison. Hidden parts are skipped, as their
    // geometry need not be current.
    for (QWidget* part : ready->findChildren<QWidget*>()) {
        if (!part->isVisible()) continue;
        const QRect r(part->mapTo(ready, QPoint(0, 0)), part->size());
        EXPECT_TRUE(ready->rect().contains(r)) << part->metaObject()->className();
    }
    // Every card of the map keeps the mark's room, a table out of service with its two-line state
    // too: none grows, nothing under it moves.
    await(m.floor.db().update(m.floor.db().diningTables(), m.floor.db().diningTables().id.equals(qint64(11)),
                              db::DiningTablesCompanion{.status = QString("fuera_servicio")}));
    ASSERT_TRUE(waitUntil([&] { return m.screen->card(11)->stateText()->text() == "Fuera de servicio"; }));
    QCoreApplication::processEvents();
    // Compares cards in different states, with 11 now out of service, against the height of the
    // ready one.
    for (qint64 other : {1, 7, 11, 12}) EXPECT_EQ(m.screen->card(other)->height(), ready->height()) << other;
}

TEST(TablesScreen, CounterAndPartnerOrders) {
    // A typed reference is stored trimmed, so "  8841 " becomes "8841", and one confirmed empty is
    // stored as none. The counter rows never reach the dialog, so their nullopt cancels nothing.
    const struct {
        const char* name;
        bool partners;
        int choice;  // 0 counter, 1 partner that delivers, 2 partner that does not
        std::optional<QString> reference;  // typed; nothing cancels
        bool opens;
        const char* channel;
        std::optional<QString> storedReference;
    } cases[] = {
        {"no partners", false, 0, std::nullopt, true, "llevar", std::nullopt},
        {"counter row", true, 0, std::nullopt, true, "llevar", std::nullopt},
        {"delivering partner", true, 1, QString("  8841 "), true, "domicilio", QString("8841")},
        {"partner that does not deliver", true, 2, QString(""), true, "llevar", std::nullopt},
        {"reference cancelled", true, 1, std::nullopt, false, "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Map m;
        // Partners from the seed are removed first, so the count is exactly 0 or 2 and the row
        // positions below are known.
        await(m.floor.db().deleteWhere(m.floor.db().deliveryPartners()));
        if (c.partners) {
            m.addPartner(11, "Rappi", true);
            m.addPartner(12, "Glovo", false);
        }
        // Heard right after the screen hears it.
        std::optional<qsizetype> partnersKnown;
        const Subscription heard = m.floor.container->listen(
            deliveryPartnersProvider, [&](const AsyncValue<QList<db::DeliveryPartner>>& v) {
                if (v.hasValue()) partnersKnown = v.value().size();
            });
        // An empty optional equals no number, so "not heard yet" is kept apart from "heard, and
        // there are none". Without this wait the click could come before the screen knows whether
        // it has partners to offer.
        ASSERT_TRUE(waitUntil([&] { return partnersKnown == qsizetype(c.partners ? 2 : 0); }));
        ASSERT_TRUE(m.screen->floatingButton());
        EXPECT_EQ(m.screen->floatingButton()->text(), "Para llevar");
        QTest::mouseClick(m.screen->floatingButton(), Qt::LeftButton);
        if (c.partners) {
            auto* sheet = m.overlay<ui::BottomSheet>();
            ASSERT_TRUE(sheet);
            const auto rows = sheet->findChildren<ui::ListTile*>();
            // The counter row plus the two partners.
            ASSERT_EQ(rows.size(), 3);
            EXPECT_EQ(rows[0]->titleLabel()->text(), "Mostrador o para llevar");
            EXPECT_EQ(rows[1]->titleLabel()->text(), "Glovo");  // by name
            // Rappi was inserted first but sorts after Glovo, so the delivering partner, choice 1,
            // is row 2 and the other, choice 2, is row 1.
            QTest::mouseClick(rows[c.choice == 0 ? 0 : c.choice == 1 ? 2 : 1], Qt::LeftButton);
            if (c.choice != 0) {
                auto* dialog = m.overlay<ReferenceDialog>();
                ASSERT_TRUE(dialog);
                if (c.reference) {
                    dialog->field()->setText(*c.reference);
                    QTest::keyClick(dialog->field()->lineEdit(), Qt::Key_Return);
                } else {
                    QTest::mouseClick(dialog->action("Cancelar"), Qt::LeftButton);
                }
            }
        }
        if (!c.opens) {
            // The answer reaches the screen through the event loop: once the events posted so far
            // are handled, an order it opened anyway is queued ahead of the statement that looks.
            QCoreApplication::sendPostedEvents();
            EXPECT_TRUE(allOrders(m.floor.db()).isEmpty());
            continue;
        }
        // Without partners there is no sheet, so the click on the button alone must lead to the
        // order screen.
        ASSERT_TRUE(m.opened());
        const auto orders = allOrders(m.floor.db());
        ASSERT_EQ(orders.size(), 1);
        // The channel follows the partner: one that delivers gives "domicilio", one that does not
        // gives "llevar", the same as the counter.
        EXPECT_EQ(orders[0].channel, c.channel);
        EXPECT_EQ(orders[0].externalReference, c.storedReference);
        EXPECT_EQ(orders[0].tableId, std::nullopt);
        // With the channel equal to the counter's, the stored partner name is what still tells the
        // two apart.
        if (c.choice == 2) EXPECT_EQ(orders[0].partnerName, std::optional<QString>("Glovo"));
    }
}

// A session without a terminal still opens orders, numbered with the DEMO- prefix. The second half
// uses a floor that was never seeded, so the map has no tables and must explain this instead of
// staying blank.
TEST(TablesScreen, DemonstrationNumbersAndNoTablesYet) {
    Map m(waiterSession(std::nullopt));
    QTest::mouseClick(m.screen->card(4), Qt::LeftButton);
    ASSERT_TRUE(m.opened());
    EXPECT_TRUE(allOrders(m.floor.db()).first().number.startsWith("DEMO-"));

    Floor empty;
    TestWindow w;
    auto* screen = new TablesScreen(*empty.container, waiterSession());
    w.navigator->setRoot(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->stateView()->state() == ui::StateView::State::Message; }));
    EXPECT_EQ(screen->stateView()->messageText(), "Todavía no hay mesas en este dispositivo.");
    EXPECT_EQ(screen->stateView()->detailText(), "Se descargan al sincronizar con el servidor.");
}

TEST(TablesScreen, AReadErrorAfterTheMapLoadedIsShownInItsPlace) {
    // The tables stream answers with data, then fails the way the database does, then recovers.
    auto sink = std::make_shared<std::optional<Sink<QList<db::DiningTable>>>>();
    // The override hands the sink to the test once someone subscribes. Both lambdas hold the
    // shared pointer by value, so the slot lives as long as the provider may use it. The returned
    // Subscription is empty because there is nothing to stop.
    Floor floor({tablesProvider.overrideWith([sink](Ref&) {
        return Stream<QList<db::DiningTable>>([sink](Sink<QList<db::DiningTable>> s) {
            *sink = s;
            return Subscription();
        });
    })});
    floor.seedDemo();
    TestWindow window;
    auto* screen = new TablesScreen(*floor.container, waiterSession());
    window.navigator->setRoot(screen);
    // The slot stays empty until the screen subscribes, and using the sink before that would
    // dereference an empty optional.
    ASSERT_TRUE(waitUntil([&] { return sink->has_value(); }));
    (*sink)->data({table("libre")});
    ASSERT_TRUE(waitUntil([&] { return screen->card(1) != nullptr; }));
    EXPECT_EQ(screen->stateView()->state(), ui::StateView::State::Content);

    (*sink)->error(std::make_exception_ptr(db::SqliteException(10, "disk I/O error")));
    // Cards are already on screen, so this checks that a later error takes their place and does
    // not leave old states looking current.
    ASSERT_TRUE(waitUntil([&] { return screen->stateView()->state() == ui::StateView::State::Message; }));
    // The message names the cause in words for the waiter; the exception's own text, "disk I/O
    // error", is not part of it.
    EXPECT_EQ(screen->stateView()->messageText(),
              QString::fromUtf8("No se pudieron leer las mesas: la base de datos de este equipo no respondió."));
    EXPECT_TRUE(saveShot(window.window, "table_map_error_light"));
    // The brightness changes while the window is open, so the dark picture also depends on the
    // message restyling itself in place. Light is restored straight after.
    themeController().setBrightness(Brightness::Dark);
    EXPECT_TRUE(saveShot(window.window, "table_map_error_dark"));
    themeController().setBrightness(Brightness::Light);

    (*sink)->data({table("ocupada")});
    // The error does not end the stream for the screen: the next list brings the map back.
    ASSERT_TRUE(waitUntil([&] { return screen->stateView()->state() == ui::StateView::State::Content; }));
}

