/*
 * Saves pictures of the table map and the order screen, in light and in dark, from a floor filled
 * with mixed states. busyFloor writes the data and returns the order to show; the test then opens
 * each screen in its own window, waits until the expected content has arrived and only then saves.
 * The theme controller is shared by all widgets, so brightness is set before each floor and its
 * screens are built, and put back to light at the end.
 */
#include "core/data/repositories/kitchen_repository.h"
#include "core/providers/shell_providers.h"
#include "features/orders/floor_providers.h"
#include "features/orders/menu_pane.h"
#include "features/orders/order_screen.h"
#include "features/orders/table_card.h"
#include "features/orders/tables_screen.h"
#include "features/orders/ticket_panel.h"
#include "orders_fixture.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// A floor in the middle of service: a few tables taken, lines in every kitchen state, a ticket
// that did not print.
QString busyFloor(Floor& floor) {
    floor.seedDemo();
    auto& repo = floor.container->read(orderRepositoryProvider);
    auto& kitchen = floor.container->read(kitchenRepositoryProvider);
    const QString order = await(repo.open({.channel = QString("mesa"), .tableId = 5, .waiterId = 7, .terminalCode = QString("T01")}));
    // The ids of the first three lines are kept because each needs a different fate after sending:
    // a becomes ready, c is voided and b stays as sent.
    const QString a = await(repo.addItem(order, {.productId = 3, .modifierIds = {2, 5}, .notes = QString("sin cebolla")}));
    const QString b = await(repo.addItem(order, {.productId = 6, .quantity = 2}));
    const QString c = await(repo.addItem(order, {.productId = 2}));
    // The position of this call matters: the lines for products 10 and 5 are added after it and no
    // later send follows, so they stay out of the kitchen. With a, b and c that makes five lines,
    // the row count the test waits for.
    await(repo.sendToKitchen(order));
    await(kitchen.advance(order, {a}, "listo"));
    await(repo.voidItems(order, {c}, {.reason = QString("Se pidió por error")}));
    await(repo.addItem(order, {.productId = 10, .quantity = 1.5}));
    await(repo.addItem(order, {.productId = 5}));
    (void)b;
    // This order has a line but is never sent, so table 2 is taken with nothing in the kitchen.
    const QString other = await(repo.open({.channel = QString("mesa"), .tableId = 2, .waiterId = 7, .terminalCode = QString("T01")}));
    await(repo.addItem(other, {.productId = 1}));
    auto& d = floor.db();
    // Tables 11 and 3 get their status written straight to their rows, since no order is opened on
    // them here.
    await(d.update(d.diningTables(), d.diningTables().id.equals(qint64(11)),
                   db::DiningTablesCompanion{.status = QString("fuera_servicio")}));
    await(d.update(d.diningTables(), d.diningTables().id.equals(qint64(3)),
                   db::DiningTablesCompanion{.status = QString("esperando_cuenta")}));
    await(d.insert(d.printJobs(), db::PrintJobsCompanion::insert({.orderId = order,
                                                                   .title = QString("Comanda Barra · Mesa 5"),
                                                                   .bytes = QByteArray("x"),
                                                                   .createdAt = QDateTime::currentDateTime()})));
    return order;
}

}  // namespace

TEST(ScreensScreenshot, TableMapAndOrderScreen) {
    // Both string literals decay to const char* in the deduced pairs, so the two entries share one
    // type despite their different lengths. The suffix ends up in the file names, as in
    // table_map_light and table_map_dark, which keeps one pass from overwriting the other.
    for (auto [brightness, suffix] : {std::pair{Brightness::Light, "light"}, std::pair{Brightness::Dark, "dark"}}) {
        themeController().setBrightness(brightness);
        Floor floor;
        const QString order = busyFloor(floor);
        {
            TestWindow w({1280, 720});
            auto* tables = new TablesScreen(*floor.container, waiterSession());
            w.navigator->setRoot(tables);
            // card(12) is tested first so that card(5) is not dereferenced while the map is still
            // empty. The ready mark on table 5 comes from line a, and waiting for it keeps the
            // picture from being taken before the kitchen state has reached the cards.
            ASSERT_TRUE(waitUntil([&] { return tables->card(12) && tables->card(5)->readyMark()->isVisible(); }));
            EXPECT_TRUE(saveShot(w.window, QStringLiteral("table_map_%1").arg(suffix)));
        }
        {
            TestWindow w({1280, 800});
            w.navigator->setRoot(new QWidget);
            auto* screen = new OrderScreen(*floor.container, order, waiterSession());
            auto pushed = w.navigator->push(screen);
            // The five rows include the voided line, so voiding does not remove it from the
            // ticket.
            ASSERT_TRUE(waitUntil([&] { return screen->ticket()->rowCount() == 5 && screen->menu()->tileCount() == 10; }));
            EXPECT_TRUE(saveShot(w.window, QStringLiteral("order_screen_%1").arg(suffix)));
            w.window.resize(700, 800);
            w.navigator->resize(700, 800);
            // The switch to the narrow layout is awaited after both window and navigator are
            // resized; a picture taken at once could still show the wide one.
            ASSERT_TRUE(waitUntil([&] { return !screen->isWide(); }));
            EXPECT_TRUE(saveShot(w.window, QStringLiteral("order_screen_narrow_%1").arg(suffix)));
        }
    }
    // Later tests in the same process would otherwise start in dark.
    themeController().setBrightness(Brightness::Light);
}
