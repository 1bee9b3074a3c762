/*
 * Checks the text built from two successive ready lists, and the notices that put such text on the
 * window's bar while another screen is open. The first test calls readyMessage directly with
 * hand-made lists. The second drives the order and kitchen repositories on a seeded floor: lines
 * are added, sent and advanced, and each change of the ready list must reach the bar and the alert
 * callback, or leave both alone. The third registers listeners repeatedly on one owner and counts
 * what remains.
 */
#include "features/orders/ready_notices.h"

#include "core/data/repositories/kitchen_repository.h"
#include "core/providers/shell_providers.h"
#include "features/orders/floor_providers.h"
#include "features/orders/order_screen.h"
#include "orders_fixture.h"
#include "ui/kit/icon_button.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qv;
using namespace qv::test;

namespace {

// The second field is derived from the id, so "a" gives "o-a". Lines a and b below differ in it
// though both go to Mesa 3; joining them in one row therefore shows that grouping goes by
// destination. The last two fields are decoded as UTF-8 because they carry "×" and accents.
ReadyItem item(const char* id, const char* destination, const char* label) {
    return {QString(id), QStringLiteral("o-") + id, QString::fromUtf8(destination), QString::fromUtf8(label)};
}

}  // namespace

// The expected text covers only ids present in next and absent from previous; nullopt means
// nothing to announce. In "first data" the order a, c, b gives two rows, Mesa 3 first because a
// comes first, with b joined to it although c stands between them. A changed destination under the
// same id stays silent, and an id that left and came back counts as new.
TEST(ReadyMessage, GroupsNewLinesByDestination) {
    const auto a = item("a", "Mesa 3", "2 × Café americano");
    const auto b = item("b", "Mesa 3", "1 × Baleada especial");
    const auto c = item("c", "Para llevar T01-000004", "1 × Papas fritas");
    const auto d = item("d", "Mesa 9", "1.5 × Cerveza nacional");
    const struct {
        const char* name;
        QList<ReadyItem> previous, next;
        std::optional<QString> text;
    } cases[] = {
        {"first data", {}, {a, c, b},
         QString::fromUtf8("Mesa 3: 2 × Café americano, 1 × Baleada especial\nPara llevar T01-000004: 1 × Papas fritas")},
        {"only new ones", {a, c}, {a, c, d}, QString::fromUtf8("Mesa 9: 1.5 × Cerveza nacional")},
        {"a line served", {a, b}, {a}, std::nullopt},
        {"same ids, new names", {a}, {item("a", "Mesa 4", "2 × Café americano")}, std::nullopt},
        {"ready again after leaving", {b}, {a, b}, QString::fromUtf8("Mesa 3: 2 × Café americano")},
        {"nothing", {}, {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(readyMessage(c.previous, c.next), c.text) << c.name;
}

TEST(ReadyNotices, ShowOverWhateverScreenIsOpen) {
    Floor floor;
    floor.seedDemo();
    TestWindow w;
    auto& repo = floor.container->read(orderRepositoryProvider);
    auto& kitchen = floor.container->read(kitchenRepositoryProvider);
    // The two orders differ in their waiter, 7 and 8, and the notices below are built for 7. Both
    // are sent before the notices exist, so what is announced later can come only from the advance
    // calls.
    const QString order = await(repo.open({.channel = QString("mesa"), .tableId = 3, .waiterId = 7, .terminalCode = QString("T01")}));
    const QString first = await(repo.addItem(order, {.productId = 6, .quantity = 2}));
    const QString second = await(repo.addItem(order, {.productId = 5}));
    const QString other = await(repo.open({.channel = QString("mesa"), .tableId = 4, .waiterId = 8, .terminalCode = QString("T01")}));
    const QString theirs = await(repo.addItem(other, {.productId = 1}));
    await(repo.sendToKitchen(order));
    await(repo.sendToKitchen(other));

    // Home starts the notices; an order screen is open on top when the kitchen calls.
    auto* home = new QWidget;
    w.navigator->setRoot(home);
    // Declared before the notices, which hold a callback that refers to it, so the counter is
    // destroyed after them.
    int alerts = 0;
    // The notices with a counter in place of the alert sound.
    auto notices = std::make_unique<ReadyNotices>(*floor.container, 7, nullptr, [&] { ++alerts; });
    // What the notices have been told, seen right after them: each check waits for the list it
    // is about, so nothing is judged before the notices could have spoken.
    std::optional<QList<ReadyItem>> told;
    // Loading and error values are ignored, so told keeps the last list received and stays empty
    // until the first one arrives.
    const Subscription watching = floor.container->listen(readyItemsProvider(7), [&](const AsyncValue<QList<ReadyItem>>& v) {
        if (v.hasValue()) told = v.value();
    });
    // False both when no list has arrived and when the list lacks the line. A wait for absence is
    // therefore meaningful only after presence has been asserted, as is done before the line is
    // served.
    const auto tells = [&](const QString& itemId) {
        return told && std::any_of(told->begin(), told->end(), [&](const ReadyItem& i) { return i.itemId == itemId; });
    };
    auto pushed = w.navigator->push(new OrderScreen(*floor.container, order, waiterSession()));
    // Nothing has been advanced yet, so this first list must pass without a notice.
    ASSERT_TRUE(waitUntil([&] { return told.has_value(); }));
    EXPECT_FALSE(w.bar->isShowing());

    await(kitchen.advance(order, {first}, "listo"));
    ASSERT_TRUE(waitUntil([&] { return w.bar->isShowing(); }));
    EXPECT_EQ(w.bar->text(), QString::fromUtf8("Listo para llevar\nMesa 3: 2 × Café americano"));
    EXPECT_TRUE(w.bar->closeButton()->isVisible());
    EXPECT_EQ(alerts, 1);

    // Another waiter's plate says nothing here; a second one of ours replaces the notice.
    await(kitchen.advance(other, {theirs}, "listo"));
    await(kitchen.advance(order, {second}, "listo"));
    // The bar is already showing the first notice, so visibility would prove nothing here; the
    // wait is for the new text. An announcement for the other waiter's plate would have pushed the
    // alert count past 2.
    ASSERT_TRUE(waitUntil([&] { return w.bar->text().contains("Baleada"); }));
    EXPECT_EQ(w.bar->text(), QString::fromUtf8("Listo para llevar\nMesa 3: 1 × Baleada especial"));
    EXPECT_EQ(alerts, 2);

    // Served: the list only loses a line, nothing is announced.
    w.bar->hideMessage();
    // The bar was hidden by hand just before, since the old notice would otherwise still be up and
    // the later check could not tell it from a new one.
    ASSERT_TRUE(tells(first));
    await(kitchen.advance(order, {first}, "entregado"));
    ASSERT_TRUE(waitUntil([&] { return !tells(first); }));
    EXPECT_FALSE(w.bar->isShowing());
    EXPECT_EQ(alerts, 2);
}

// The counts are read with no turn of the event loop in between, so a listener merely scheduled
// for deletion would still be found: the replaced one has to be gone when the call returns. The
// home object is declared after the floor and so destroyed first, taking its child listeners with
// it while the container still exists.
TEST(ReadyNotices, ListeningAgainForTheSameUserIsNotDoubled) {
    Floor floor;
    QObject home;
    listenForReadyItems(*floor.container, &home, 7);
    listenForReadyItems(*floor.container, &home, 7);
    EXPECT_EQ(home.findChildren<ReadyNotices*>().size(), 1);
    listenForReadyItems(*floor.container, &home, 8);
    const auto all = home.findChildren<ReadyNotices*>();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first()->objectName(), "qvReadyNotices:8");
}
