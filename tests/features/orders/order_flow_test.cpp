// The waiter's road through the real screens: a table, dishes with options, the kitchen.

#include "features/orders/item_options_dialog.h"
#include "features/orders/menu_pane.h"
#include "features/orders/order_screen.h"
#include "features/orders/product_tile.h"
#include "features/orders/table_card.h"
#include "features/orders/tables_screen.h"
#include "features/orders/ticket_panel.h"
#include "orders_fixture.h"
#include "support/fake_printer.h"
#include "ui/kit/button.h"
#include "ui/kit/chip.h"
#include "ui/kit/pill.h"
#include "ui/kit/text_area.h"
#include "ui/kit/text_field.h"
#include "ui/kit/overlay_panel.h"
#include "ui/kit/text.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Runs the table map in a real window over a seeded floor. The constructor waits for the card of
// table 5, so a test can click it at once; other cards are not waited for. A timeout throws
// because a fatal gtest assertion can't be used in a constructor. From there tapTable leads to the
// order screen and openDialog to the options.
struct Floorplan {
    explicit Floorplan(Session s = waiterSession(), QSize size = {1200, 800}) : window(size), session(std::move(s)) {
        floor.seedDemo();
        tables = new TablesScreen(*floor.container, session);
        window.navigator->setRoot(tables);
        if (!waitUntil([&] { return tables->card(5) != nullptr; })) throw std::runtime_error("the table map never showed");
    }

    OrderScreen* orderScreen() { return qobject_cast<OrderScreen*>(window.navigator->top()); }
    // Clicks the card, then waits until an order screen is on top and its menu has at least one
    // tile, so the caller can tap dishes straight away. Returns null on timeout. The card must
    // already exist.
    OrderScreen* tapTable(qint64 id) {
        QTest::mouseClick(tables->card(id), Qt::LeftButton);
        OrderScreen* screen = nullptr;
        return waitUntil([&] { return (screen = orderScreen()) && screen->menu()->tileCount() > 0; }) ? screen : nullptr;
    }
    // Keeps asking for the topmost panel until it is an options dialog. Another kind of panel on
    // top casts to null, so the wait goes on, and a timeout returns null.
    ItemOptionsDialog* openDialog() {
        ItemOptionsDialog* d = nullptr;
        return waitUntil([&] { return (d = qobject_cast<ItemOptionsDialog*>(ui::OverlayPanel::topmost(&window.window))); }) ? d
                                                                                                                  : nullptr;
    }

    // Members are destroyed in reverse order: the window goes before the floor, whose container
    // the screens in it were given.
    Floor floor;
    TestWindow window;
    Session session;
    TablesScreen* tables;
};

void tap(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

}  // namespace

TEST(OrderFlow, FreeTableDishesWithOptionsAndSendToTheKitchen) {
    FakePrinter printer;
    Floorplan f;
    // Both registrations point at the same fake printer, so its one job list collects the tickets
    // for 1 and 2.
    f.floor.addKitchenPrinter(printer.port(), 1);
    f.floor.addKitchenPrinter(printer.port(), 2);

    OrderScreen* screen = f.tapTable(5);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return f.tables->card(5)->stateText()->text() == "Ocupada"; }));
    EXPECT_TRUE(screen->isWide());

    tap(screen->menu()->tile(1));  // no options: added at once
    // Each tap waits for its line before the next one. That fixes the order of the lines, and the
    // burger can be read below as lines()[2].
    ASSERT_TRUE(waitUntil([&] { return screen->lines().size() == 1; }));
    tap(screen->menu()->tile(6));
    ASSERT_TRUE(waitUntil([&] { return screen->lines().size() == 2; }));
    tap(screen->menu()->tile(3));  // the burger asks for its doneness
    ItemOptionsDialog* dialog = f.openDialog();
    ASSERT_TRUE(dialog);
    // Nothing is chosen yet, so the dish can't be added.
    EXPECT_FALSE(dialog->addButton()->isEnabled());
    tap(dialog->chip(2));
    tap(dialog->chip(5));
    dialog->noteField()->setText("sin cebolla");
    tap(dialog->addButton());
    ASSERT_TRUE(waitUntil([&] { return screen->lines().size() == 3; }));
    EXPECT_EQ(screen->lines()[2].notes, std::optional<QString>("sin cebolla"));
    // 18500 + 2500 = 21000 cents for the line with its chosen options.
    EXPECT_EQ(screen->lines()[2].totalCents, 18500 + 2500);
    ASSERT_TRUE(waitUntil([&] { return screen->menu()->tile(1)->quantityPill()->isVisible(); }));
    EXPECT_EQ(screen->menu()->tile(1)->quantityPill()->text(), "× 1");
    EXPECT_EQ(screen->ticket()->sendButton()->text(), "Enviar a cocina (3)");

    tap(screen->ticket()->sendButton());
    ASSERT_TRUE(waitUntil([&] {
        // all_of is true for an empty list, so the isEmpty check keeps a momentarily empty ticket
        // from passing as sent.
        return !screen->lines().isEmpty() && std::all_of(screen->lines().begin(), screen->lines().end(),
                                                         [](const auto& l) { return l.status == "enviado"; });
    }));
    ASSERT_TRUE(waitUntil([&] { return printer.jobs().size() == 2; }));  // one ticket per station
    // The two jobs may arrive in either order, so the station name is looked for in both.
    EXPECT_TRUE(printer.jobs()[0].contains("Anafre") || printer.jobs()[1].contains("Anafre"));
    ASSERT_TRUE(waitUntil([&] { return f.window.bar->isShowing() && f.window.bar->text() == "Enviado a cocina"; }));
    EXPECT_EQ(screen->ticket()->sendButton()->text(), "Nada pendiente de enviar");
    EXPECT_FALSE(screen->ticket()->sendButton()->isEnabled());
    // One entry per action, in the order of the taps: the open, three dishes, one send. The outer
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(outboxTypes(f.floor.db()), (QStringList{opType::orderOpen, opType::orderAddItems, opType::orderAddItems,
                                                     opType::orderAddItems, opType::orderSend}));
}

TEST(OrderFlow, ADoubleTapOnAFreeTableOpensOneOrder) {
    Floorplan f;
    TableCard* card = f.tables->card(5);
    tap(card);
    // The second click comes without waiting for the first one's order screen, so the card is
    // still there to take it.
    tap(card);
    ASSERT_TRUE(waitUntil([&] { return f.orderScreen() != nullptr; }));
    // A tap writes its order in one transaction queued as it is handled; the database runs its
    // statements in order, so this later one sees any second order.
    EXPECT_EQ(allOrders(f.floor.db()).size(), 1);
    // The table map plus a single order screen.
    EXPECT_EQ(f.window.navigator->depth(), 2);
}

TEST(OrderFlow, OptionsThatArriveAfterAnEarlierTapAreAskedFor) {
    Floorplan f;
    OrderScreen* screen = f.tapTable(5);
    tap(screen->menu()->tile(6));  // coffee: no options yet
    ASSERT_TRUE(waitUntil([&] { return screen->lines().size() == 1; }));
    // A sync brings a required group for the coffee.
    auto& d = f.floor.db();
    // The group, its modifier and the link to product 6 go in one after another, each awaited.
    // With minSelect 1 the group demands a choice.
    await(d.insert(d.modifierGroups(), db::ModifierGroupsCompanion{.id = 9, .name = QString("Leche"), .minSelect = 1}));
    auto m = db::ModifiersCompanion::insert({.groupId = 9, .name = QString("Deslactosada")});
    // A fixed id lets the test find the chip as chip(90).
    m.id = 90;
    await(d.insert(d.modifiers(), m));
    await(d.insert(d.productModifierGroups(), db::ProductModifierGroupsCompanion::insert({.productId = 6, .groupId = 9})));
    // The same tile that added its dish at once must now open the dialog. Dismissing it adds
    // nothing, so the count stays at the one line from the first tap.
    tap(screen->menu()->tile(6));
    ItemOptionsDialog* dialog = f.openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->chip(90));
    dialog->dismiss();
    // The answer reaches the tap through the event loop: once the events posted so far are
    // handled, whatever the tap still writes is queued ahead of the statement that counts.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(linesOf(d, screen->orderId()).size(), 1);
}

TEST(OrderFlow, AnOrderChargedElsewhereRefusesDishesAndSending) {
    Floorplan f;
    OrderScreen* screen = f.tapTable(5);
    tap(screen->menu()->tile(1));
    ASSERT_TRUE(waitUntil([&] { return screen->ticket()->sendButton()->isEnabled(); }));
    ASSERT_TRUE(screen->optionsButton());
    auto& d = f.floor.db();
    // The row is changed directly in the database, not through the screen, as if another terminal
    // had charged the order. The wait that follows proves that the open screen notices by itself.
    await(d.update(d.orders(), d.orders().id.equals(screen->orderId()), db::OrdersCompanion{.status = QString("pagado")}));
    ASSERT_TRUE(waitUntil([&] { return !screen->ticket()->sendButton()->isEnabled(); }));
    EXPECT_EQ(screen->optionsButton(), nullptr);
    // The tiles still take taps on a paid order; the refusal comes as a message.
    tap(screen->menu()->tile(2));
    ASSERT_TRUE(waitUntil([&] { return f.window.bar->isShowing(); }));
    EXPECT_EQ(f.window.bar->text(), "El pedido ya está pagado.");
    // The refusal ends the tap's handling: nothing was written before it.
    EXPECT_EQ(linesOf(d, screen->orderId()).size(), 1);
}
