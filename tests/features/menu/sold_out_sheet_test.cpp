/*
 * Follows a sold-out mark from the switch in the sheet to the menu tiles, the button's badge and
 * the outbox. The first test calls the static ordering and filtering function alone. The other two
 * build a window over a test database filled with demo data, so a change runs through the
 * providers and its effects arrive later through the event loop. That is why they wait for a
 * condition before they assert.
 */
#include "features/menu/sold_out_button.h"
#include "features/menu/sold_out_sheet.h"

#include "core/providers/shell_providers.h"
#include "features/orders/floor_providers.h"
#include "features/orders/menu_pane.h"
#include "features/orders/order_screen.h"
#include "features/orders/product_tile.h"
#include "core/domain/op_types.h"
#include "support/await.h"
#include "support/test_database.h"
#include "support/wait.h"
#include "ui/kit/badge.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay_panel.h"
#include "ui/kit/switch.h"
#include "ui/kit/text_field.h"
#include "ui/theme/theme_controller.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

db::Product product(qint64 id, const char* name) {
    db::Product p{};
    p.id = id;
    p.name = QString::fromUtf8(name);
    return p;
}

QStringList namesOf(const QList<db::Product>& list) {
    QStringList out;
    for (const auto& p : list) out << p.name;
    return out;
}

// Member order matters here. Members are destroyed in reverse, so the window and its child widgets
// go first, then the container those widgets were built on, and the database last. dispose() runs
// in the destructor body, before any of them is gone.
struct Kitchen {
    Kitchen() {
        // The TestDatabase member owns the database, so this shared pointer gets a deleter that
        // does nothing; an ordinary one would delete it a second time.
        std::shared_ptr<db::AppDatabase> shared(database.db.get(), [](db::AppDatabase*) {});
        container = std::make_unique<Container>(std::vector<ProviderOverride>{databaseProvider.overrideWithValue(shared)});
        await(DemoData(*database, database.settings()).ensureLoaded());
        window.resize(1000, 760);
        navigator = new ui::Navigator(&window);
        navigator->setGeometry(window.rect());
        navigator->setRoot(new QWidget);
        bar = new ui::MessageBar(&window);
        window.show();
    }
    ~Kitchen() { container->dispose(); }

    TestDatabase database;
    std::unique_ptr<Container> container;
    QWidget window;
    ui::Navigator* navigator;
    ui::MessageBar* bar;
};

}  // namespace

TEST(SoldOutSheet, ArrangeMarkedFirstByCharacterCodesAndFilter) {
    const QList<db::Product> products{product(1, "Sopa de pollo"), product(2, "Pollo asado"), product(3, "arroz"),
                                      product(4, "Baleada"),       product(5, "Zanahoria")};
    // Upper-case letters come before lower-case ones by character code, so "arroz" lands after
    // "Zanahoria" (97 against 90) instead of at the top.
    EXPECT_EQ(namesOf(SoldOutSheet::arrange(products, {}, "")),
              (QStringList{"Baleada", "Pollo asado", "Sopa de pollo", "Zanahoria", "arroz"}));
    // Marked products 5 and 3 form a first block and the rest follow in name order. A filter of
    // blanks hides nothing.
    EXPECT_EQ(namesOf(SoldOutSheet::arrange(products, {5, 3}, "   ")),
              (QStringList{"Zanahoria", "arroz", "Baleada", "Pollo asado", "Sopa de pollo"}));
    // Case is ignored, and the mark outranks the name: "Sopa de pollo" is marked and so precedes
    // "Pollo asado".
    EXPECT_EQ(namesOf(SoldOutSheet::arrange(products, {1}, "POLLO")), (QStringList{"Sopa de pollo", "Pollo asado"}));
    // A percent sign is matched as plain text; as a wildcard it would have let all five through.
    EXPECT_TRUE(SoldOutSheet::arrange(products, {}, "%").isEmpty());
}

TEST(SoldOutSheet, SwitchingOffHidesFromTheMenuAndRecordsTheChange) {
    Kitchen k;
    auto& repo = k.container->read(orderRepositoryProvider);
    const QString order = await(repo.open({.channel = QString("llevar"), .terminalCode = QString("T01")}));
    auto* screen = new OrderScreen(*k.container, order, Session{});
    auto pushed = k.navigator->push(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->menu()->tileCount() == 10; }));

    auto* button = new SoldOutButton(*k.container);
    screen->addActionWidget(button);
    // Until the provider has data a hidden badge proves nothing, so loading has to finish before
    // the next check.
    ASSERT_TRUE(waitUntil([&] { return !k.container->read(soldOutProvider).isLoading(); }));
    EXPECT_FALSE(button->badge()->isVisible());
    QTest::mouseClick(button->button(), Qt::LeftButton);
    SoldOutSheet* sheet = nullptr;
    // The assignment inside the condition keeps the sheet once it appears; until the topmost panel
    // is a SoldOutSheet the cast gives null and the wait goes on.
    ASSERT_TRUE(waitUntil([&] { return (sheet = qobject_cast<SoldOutSheet*>(ui::OverlayPanel::topmost(&k.window))); }));
    ASSERT_TRUE(waitUntil([&] { return sheet->listedIds().size() == 10; }));
    EXPECT_GT(sheet->height(), k.window.height() * 3 / 4);

    sheet->searchField()->setText("  café ");
    ASSERT_TRUE(waitUntil([&] { return sheet->listedIds() == QList<qint64>({6, 7}); }));
    QTest::mouseClick(sheet->productSwitch(7), Qt::LeftButton);
    // The wait is on the menu tile, not on the sheet, so it proves that the change travelled
    // beyond the widget that was tapped.
    ASSERT_TRUE(waitUntil([&] { return screen->menu()->tile(7)->isSoldOut(); }));
    EXPECT_TRUE(sheet->productSwitch(7)->isChecked());
    EXPECT_EQ(sheet->listedIds(), QList<qint64>({7, 6}));  // marked first
    EXPECT_TRUE(button->badge()->isVisible());
    EXPECT_EQ(button->badge()->text(), "1");

    const auto& ops = k.database->outboxOps();
    const auto recorded = await(k.database->get(db::select(ops).where(ops.type.equals(opType::productSoldOut))));
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_TRUE(recorded.first().payload.contains("\"product_id\":7"));
    EXPECT_TRUE(recorded.first().payload.contains("\"sold_out\":true"));

    // And back on sale: it returns among the others in name order.
    QTest::mouseClick(sheet->productSwitch(7), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !screen->menu()->tile(7)->isSoldOut(); }));
    EXPECT_EQ(sheet->listedIds(), QList<qint64>({6, 7}));
    EXPECT_FALSE(button->badge()->isVisible());
    sheet->dismiss();
}

TEST(SoldOutSheet, BadgeCountsProductsOfInactiveCategoriesTheListDoesNot) {
    Kitchen k;
    auto& benefits = k.container->read(benefitsRepositoryProvider);
    for (qint64 id : {1, 2, 9}) await(benefits.setSoldOut(id, true));
    auto& d = *k.database;
    // With category 3 inactive the sheet lists five products and leaves out product 9, yet its
    // mark still counts: the button says 3 while the sheet shows two marked products, 1 and 2.
    await(d.update(d.categories(), d.categories().id.equals(qint64(3)), db::CategoriesCompanion{.isActive = false}));
    auto* button = new SoldOutButton(*k.container, &k.window);
    button->show();
    ASSERT_TRUE(waitUntil([&] { return button->count() == 3; }));
    EXPECT_EQ(button->badge()->text(), "3");
    EXPECT_EQ(button->button()->toolTip(), "Platillos agotados");
    auto* sheet = new SoldOutSheet(*k.container);
    auto shown = sheet->exec(k.navigator);
    ASSERT_TRUE(waitUntil([&] { return sheet->listedIds().size() == 5; }));
    EXPECT_EQ(sheet->listedIds().mid(0, 2), QList<qint64>({1, 2}));
    EXPECT_FALSE(sheet->listedIds().contains(9));
    sheet->dismiss();
}
