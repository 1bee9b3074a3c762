// Voids by role, moves, releases and the layout of the order screen.

#include "core/data/repositories/kitchen_repository.h"
#include "features/orders/floor_providers.h"
#include "features/orders/menu_pane.h"
#include "features/orders/order_providers.h"
#include "features/orders/order_screen.h"
#include "features/orders/product_tile.h"
#include "features/orders/table_picker.h"
#include "features/orders/tables_screen.h"
#include "features/orders/ticket_line_row.h"
#include "features/orders/ticket_panel.h"
#include "features/orders/void_dialog.h"
#include "orders_fixture.h"
#include "core/providers/shell_providers.h"
#include "ui/kit/button.h"
#include "core/async/detach.h"
#include "ui/kit/chip.h"
#include "ui/kit/pill.h"
#include "ui/kit/dialog.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/overlay_panel.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QMenu>
#include <cmath>
#include <QPainter>
#include <QTabBar>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace qv;
using namespace qv::test;

namespace {

// The click is delivered before this returns, but what it sets off may finish later through the
// database and the event loop. That is why most taps below are followed by a waitUntil on their
// result.
void tap(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

// An order on a table with lines in the given states, shown on an order screen.
struct OpenOrder {
    // The statuses say how far to take each line. A single "pendiente" holds back the send for the
    // whole order, so a list should be all "pendiente" or have none. "enviado" and "anulado" both
    // stop after the send: a test that wants a voided line voids it itself. An empty list gives an
    // order without lines, and no tableId gives a takeaway order.
    OpenOrder(Session s, QList<QString> statuses, std::optional<qint64> tableId = 5, QSize size = {1200, 800})
        : window(size), session(std::move(s)) {
        floor.seedDemo();
        auto& repo = floor.container->read(orderRepositoryProvider);
        orderId = await(repo.open({.channel = tableId ? QString("mesa") : QString("llevar"),
                                   .tableId = tableId,
                                   .waiterId = session.userId,
                                   .terminalCode = QString("T01")}));
        QStringList sendable;
        for (int i = 0; i < statuses.size(); ++i) {
            lineIds << await(repo.addItem(orderId, {.productId = 1 + i % 5}));
        }
        if (!statuses.isEmpty() && statuses.contains("pendiente") == false) await(repo.sendToKitchen(orderId));
        auto& kitchen = floor.container->read(kitchenRepositoryProvider);
        for (int i = 0; i < statuses.size(); ++i) {
            if (statuses[i] == "pendiente" || statuses[i] == "enviado" || statuses[i] == "anulado") continue;
            // Must follow the send above. Each line is advanced by itself, as the lines of one
            // order may need different states.
            await(kitchen.advance(orderId, {lineIds[i]}, statuses[i]));
        }
        // An empty page lies under the order screen, so closing the order leaves the navigator at
        // depth 1.
        window.navigator->setRoot(new QWidget);
        // The task is kept in a member so that it lives as long as the fixture and isn't dropped
        // while the page is open.
        pushed.emplace(window.navigator->push(screen = new OrderScreen(*floor.container, orderId, session)));
        // Tests may use rows and tiles right after construction. A timeout throws, since a
        // constructor can't use a fatal gtest assertion.
        if (!waitUntil([&] { return screen->lines().size() == statuses.size() && screen->menu()->tileCount() > 0; }))
            throw std::runtime_error("the order screen never showed its lines and menu");
    }

    // The index is the line's place in the constructor's list. The cast is unchecked, and a row
    // that isn't there yet stays null, so tests that wait for a row check the pointer first.
    TicketLineRow* row(int i) { return static_cast<TicketLineRow*>(screen->ticket()->row(lineIds[i])); }
    // Waits until the topmost panel is of the wanted type and returns null on timeout. A panel of
    // another type doesn't end the wait.
    template <class D>
    D* dialog() {
        D* d = nullptr;
        return waitUntil([&] { return (d = qobject_cast<D*>(ui::OverlayPanel::topmost(&window.window))); }) ? d : nullptr;
    }
    // Reads the database and not the screen, so it proves that a change was stored. An unknown
    // line gives an empty string.
    QString lineStatus(int i) {
        for (const auto& l : linesOf(floor.db(), orderId)) {
            if (l.id == lineIds[i]) return l.status;
        }
        return {};
    }

    // Destroyed last, after the window whose order screen was given this floor's container.
    Floor floor;
    TestWindow window;
    Session session;
    QString orderId;
    QStringList lineIds;
    OrderScreen* screen = nullptr;
    std::optional<QCoro::Task<QVariant>> pushed;
};

}  // namespace

TEST(OrderScreen, VoidOfSentLinesByRole) {
    // The waiter gets the dialog only for a line still "enviado"; once it is in preparation or
    // ready he gets a message instead. The cashier and the administrator get the dialog at later
    // states too. The explanation is null where no dialog opens, and that branch leaves the loop
    // before reading it.
    const struct {
        AppRole role;
        const char* status;
        bool dialog;
        const char* explanation;
    } cases[] = {
        {AppRole::mesero, "enviado", true, "Todavía no se preparaba"},
        {AppRole::mesero, "listo", false, nullptr},
        {AppRole::mesero, "en_preparacion", false, nullptr},
        {AppRole::cajero, "listo", true, "Ya se estaba preparando"},
        {AppRole::administrador, "entregado", true, "Ya se estaba preparando"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(name(c.role), c.status).toStdString());
        OpenOrder o(waiterSession("T01", c.role), {c.status});
        // Started without awaiting it: the test itself has to answer the dialog, so waiting here
        // for the void to end would never get that far.
        detach(o.screen->voidLine(linesOf(o.floor.db(), o.orderId).first()));
        if (!c.dialog) {
            ASSERT_TRUE(waitUntil([&] { return o.window.bar->isShowing(); }));
            EXPECT_EQ(o.window.bar->text(), "Ya se está preparando: pídele a la caja o al encargado que lo anule.");
            // The refusal must leave the stored line as it was.
            EXPECT_EQ(o.lineStatus(0), c.status);
            continue;
        }
        auto* d = o.dialog<VoidDialog>();
        ASSERT_TRUE(d);
        // The explanation is found by position, as the second text in the dialog. A text added
        // before it would shift the index.
        EXPECT_TRUE(d->findChildren<ui::Text*>().at(1)->text().startsWith(c.explanation));
        // Five characters with the padding, two without: not enough of a reason to enable the
        // button.
        d->reasonField()->setText("  ab ");
        EXPECT_FALSE(d->voidButton()->isEnabled());
        tap(d->chip(1));
        EXPECT_TRUE(d->chip(1)->isSelected());
        // Text typed after choosing a chip takes the chip's selection away, so one reason counts
        // at a time.
        d->reasonField()->setText("Se pidió por error!");
        EXPECT_FALSE(d->chip(1)->isSelected());
        d->reasonField()->setText("  Se quemó  ");
        tap(d->voidButton());
        ASSERT_TRUE(waitUntil([&] { return o.lineStatus(0) == "anulado"; }));
        ASSERT_TRUE(waitUntil([&] { return o.window.bar->text() == "Anafre de frijoles: anulado."; }));
        // The void is the newest entry, after those from setting up the order.
        EXPECT_EQ(outboxTypes(o.floor.db()).last(), opType::itemVoid);
    }
}

TEST(OrderScreen, LineActionsFollowTheirState) {
    OpenOrder o(waiterSession(), {"listo", "enviado", "anulado"});
    // (the third line was voided through the repository below)
    auto& repo = o.floor.container->read(orderRepositoryProvider);
    // nullopt is the result expected of a void that went through. The row on screen follows later,
    // hence the wait on the next line.
    EXPECT_EQ(await(repo.voidItems(o.orderId, {o.lineIds[2]}, {.force = true, .reason = "Se pidió por error"})), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return o.row(2) && o.row(2)->line().status == "anulado"; }));
    EXPECT_EQ(o.row(0)->action(), TicketLineRow::Action::Deliver);
    EXPECT_EQ(o.row(1)->action(), TicketLineRow::Action::Void);
    EXPECT_EQ(o.row(2)->action(), TicketLineRow::Action::None);
    EXPECT_TRUE(o.row(2)->titleText()->font().strikeOut());
    EXPECT_EQ(o.row(0)->detailText()->text(), "Listo para llevar");
    tap(o.row(0)->actionButton());
    // Checked in the database, so the tap on the row is known to have been stored.
    ASSERT_TRUE(waitUntil([&] { return o.lineStatus(0) == "entregado"; }));
    // Voided lines count in the tab label but not on the tiles.
    o.window.window.resize(899, 800);
    // 900 is the first wide width: at 899 the screen falls back to tabs, and at 900 below it is
    // wide again.
    o.window.navigator->resize(899, 800);
    ASSERT_TRUE(waitUntil([&] { return !o.screen->isWide(); }));
    EXPECT_EQ(o.screen->tabBar()->tabText(1), "Pedido (3)");
    // The voided line is number 2, so its product is 1 + 2 % 5 = 3. With no other line for that
    // dish its pill must be hidden.
    EXPECT_EQ(o.screen->menu()->tile(3)->quantityPill()->isVisible(), false);
    o.window.navigator->resize(900, 800);
    ASSERT_TRUE(waitUntil([&] { return o.screen->isWide(); }));
}

TEST(OrderScreen, MoveToAFreeTableAndToOneTakenMeanwhile) {
    OpenOrder o(waiterSession(), {"pendiente", "pendiente"}, 5, {1280, 720});
    EXPECT_EQ(o.screen->optionLabels(), (QStringList{"Cambiar de mesa", "Liberar mesa"}));
    o.screen->runOption("Cambiar de mesa");
    auto* picker = o.dialog<TablePicker>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->tableButton(5), nullptr);  // its own table is taken
    ASSERT_TRUE(picker->tableButton(9));
    EXPECT_EQ(picker->tableButton(9)->text(), "Mesa 9 · 4 pers.");
    tap(picker->tableButton(9));
    ASSERT_TRUE(waitUntil([&] { return o.window.bar->text() == "Pedido pasado a Mesa 9"; }));
    // Message and title are waited for separately, as nothing here promises that they change
    // together.
    ASSERT_TRUE(waitUntil([&] { return o.screen->title().startsWith("Mesa 9 · "); }));
    // The message stands clear of "Enviar a cocina (2)": the next tap still sends.
    ui::Button* send = o.screen->ticket()->sendButton();
    ASSERT_TRUE(waitUntil([&] { return send->text().contains("(2)"); }));
    // The button's corner is mapped to the window so that its rectangle can be compared with the
    // bar's geometry.
    const QRect sendRect(send->mapTo(&o.window.window, QPoint(0, 0)), send->size());
    EXPECT_FALSE(o.window.bar->geometry().intersects(sendRect))
        << o.window.bar->geometry().bottom() << " over " << sendRect.top();
    EXPECT_TRUE(saveShot(o.window.window, "order_moved_message_1280x720_light"));

    // Taken by another terminal between the picker and the choice.
    o.screen->runOption("Cambiar de mesa");
    picker = o.dialog<TablePicker>();
    ASSERT_TRUE(picker);
    auto& d = o.floor.db();
    // The update comes after the picker has offered table 10, and the tap follows without waiting
    // for the picker to refresh. The choice must therefore be checked again when it is made.
    await(d.update(d.diningTables(), d.diningTables().id.equals(qint64(10)),
                   db::DiningTablesCompanion{.status = QString("ocupada")}));
    tap(picker->tableButton(10));
    ASSERT_TRUE(waitUntil([&] { return o.window.bar->text() == "Mesa 10 ya no está libre. Elige otra mesa."; }));
    // The first move is the one entry: the refused one must leave nothing to sync.
    EXPECT_EQ(outboxTypes(d).count(opType::orderMoveTable), 1);
}

TEST(OrderScreen, ReleaseCancelsOnlyWhileNothingWentToTheKitchen) {
    {
        // The block closes this order's window and floor before the second fixture is built.
        OpenOrder o(waiterSession(), {"enviado"});
        o.screen->runOption("Liberar mesa");
        ASSERT_TRUE(waitUntil([&] { return o.window.bar->isShowing(); }));
        EXPECT_EQ(o.window.bar->text(), "Ya hay platillos en cocina: este pedido se cierra al cobrarlo en caja.");
    }
    OpenOrder o(waiterSession(), {"pendiente", "pendiente"});
    o.screen->runOption("Liberar mesa");
    auto* confirm = o.dialog<ui::Dialog>();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->titleLabel()->text(), "¿Liberar Mesa 5?");
    // The explanation is the last text in the dialog. Both lines are unsent, hence the 2.
    EXPECT_TRUE(confirm->findChildren<ui::Text*>().last()->text().endsWith(
        "y la mesa queda libre. Se descartan 2 platillos que no se enviaron a cocina."));
    tap(confirm->action("Liberar Mesa 5"));
    // Releasing the table also closes the order screen, down to the empty root page.
    ASSERT_TRUE(waitUntil([&] { return o.window.navigator->depth() == 1; }));
    EXPECT_EQ(o.window.bar->text(), "Mesa 5 quedó libre");
    // The order stays in the database as voided; it is not deleted.
    EXPECT_EQ(allOrders(o.floor.db()).first().status, "anulado");
    EXPECT_EQ(outboxTypes(o.floor.db()).last(), opType::orderCancel);
}

TEST(OrderScreen, TakeawayOffersCancelAndTitles) {
    OpenOrder o(waiterSession(), {}, std::nullopt);
    EXPECT_EQ(o.screen->optionLabels(), QStringList{"Cancelar pedido"});
    EXPECT_TRUE(waitUntil([&] { return o.screen->title().startsWith("Para llevar · T01-"); })) << o.screen->title().toStdString();
    EXPECT_TRUE(waitUntil([&] { return o.screen->ticket()->emptyText()->isVisible(); }));
    EXPECT_EQ(o.screen->ticket()->sendButton()->text(), "Nada pendiente de enviar");
    // titleFor needs no screen, so a bare order will do. The partner's name and reference win over
    // the table label passed along. Without them the title falls back to "Pedido" and the number,
    // and with no order at all to "Pedido" alone.
    db::Order partner{};
    partner.number = "T01-000009";
    partner.channel = "domicilio";
    partner.partnerName = "Rappi";
    partner.externalReference = "8841";
    EXPECT_EQ(OrderScreen::titleFor(partner, QString("Mesa 2")), "Rappi · 8841 · T01-000009");
    EXPECT_EQ(OrderScreen::titleFor(std::nullopt, std::nullopt), "Pedido");
    partner.partnerName.reset();
    partner.externalReference.reset();
    EXPECT_EQ(OrderScreen::titleFor(partner, std::nullopt), "Pedido · T01-000009");
}

TEST(OrderScreen, SearchAndCategoryChips) {
    OpenOrder o(waiterSession(), {});
    MenuPane* menu = o.screen->menu();
    EXPECT_TRUE(menu->categoryChip(std::nullopt)->isSelected());
    tap(menu->categoryChip(3));
    ASSERT_TRUE(waitUntil([&] { return menu->shownProductIds().size() == 5; }));
    EXPECT_TRUE(menu->categoryChip(3)->isSelected());
    menu->searchField()->setText("p");  // one character: the category stays
    EXPECT_TRUE(menu->categoryChip(3)->isSelected());
    // Two characters start a search, and it looks beyond the chosen category: product 2 belongs to
    // category 1, as the list further down shows, while the chip pressed was 3. No chip stays
    // selected meanwhile, not even the one for the whole menu.
    menu->searchField()->setText("pa");
    ASSERT_TRUE(waitUntil([&] { return menu->shownProductIds() == QList<qint64>{2}; }));
    EXPECT_FALSE(menu->categoryChip(3)->isSelected());
    EXPECT_FALSE(menu->categoryChip(std::nullopt)->isSelected());
    // The message quotes what was typed, so tags in it have to appear as characters and not as
    // formatting.
    menu->searchField()->setText("<b>zz</b>");
    ASSERT_TRUE(waitUntil([&] { return menu->emptyText()->isVisible(); }));
    EXPECT_EQ(menu->emptyText()->text(), "Ningún platillo coincide con \"<b>zz</b>\".");
    EXPECT_EQ(menu->emptyText()->textFormat(), Qt::PlainText);
    // Choosing a category ends the search and empties its field.
    tap(menu->categoryChip(1));
    EXPECT_EQ(menu->searchField()->text(), "");
    ASSERT_TRUE(waitUntil([&] { return menu->shownProductIds() == QList<qint64>{1, 2}; }));
    // The category goes inactive after a sync: back to "Todo".
    auto& d = o.floor.db();
    // The chosen category vanishes under the open menu. The list must grow from 2 products to 8
    // without a tap.
    await(d.update(d.categories(), d.categories().id.equals(qint64(1)), db::CategoriesCompanion{.isActive = false}));
    ASSERT_TRUE(waitUntil([&] { return menu->effectiveCategory() == std::nullopt && menu->shownProductIds().size() == 8; }));
}

TEST(OrderScreen, SoldOutTilesRefuseWithTheirMessage) {
    OpenOrder o(waiterSession(), {});
    await(o.floor.container->read(benefitsRepositoryProvider).setSoldOut(2, true));
    // The tile has to know first; a tap before that could still be taken as an order for an
    // available dish.
    ASSERT_TRUE(waitUntil([&] { return o.screen->menu()->tile(2)->isSoldOut(); }));
    tap(o.screen->menu()->tile(2));
    ASSERT_TRUE(waitUntil([&] { return o.window.bar->isShowing(); }));
    EXPECT_EQ(o.window.bar->text(), "Papas fritas se agotó por hoy.");
    // The refusal ends the tap's handling: nothing was written before it.
    EXPECT_TRUE(linesOf(o.floor.db(), o.orderId).isEmpty());
}

TEST(OrderScreen, ClosingLetsTheOrdersQueriesGo) {
    OpenOrder o(waiterSession(), {"pendiente"});
    auto& c = *o.floor.container;
    // Checked while the page is open, so that finding them gone later means they were released and
    // not that they never existed.
    EXPECT_TRUE(c.isBuilt(orderProvider(o.orderId)));
    EXPECT_TRUE(c.isBuilt(orderItemsProvider(o.orderId)));
    EXPECT_TRUE(c.isBuilt(orderItemModifiersProvider(o.orderId)));
    // The page is deleted after this, so o.screen must not be used below.
    o.window.navigator->pop();
    EXPECT_TRUE(waitUntil([&] {
        // Qt deletes objects marked with deleteLater on returning to the event loop, and a loop of
        // processEvents calls doesn't get there. Sending these events by hand removes the page and
        // with it its hold on the queries.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed page goes
        return !c.isBuilt(orderProvider(o.orderId)) && !c.isBuilt(orderItemsProvider(o.orderId)) &&
               !c.isBuilt(orderItemModifiersProvider(o.orderId));
    }));
}

TEST(OrderScreen, NotesAndNamesWithMarkupShowAsWritten) {
    OpenOrder o(waiterSession(), {});
    auto& repo = o.floor.container->read(orderRepositoryProvider);
    await(repo.addItem(o.orderId, {.productId = 1, .notes = QString("<b>sin</b> <img src=x>")}));
    ASSERT_TRUE(waitUntil([&] { return o.screen->ticket()->rowCount() == 1; }));
    auto* row = static_cast<TicketLineRow*>(o.screen->ticket()->row(o.screen->lines().first().id));
    // The row puts the note in curly quotes and leaves the tags untouched.
    EXPECT_EQ(row->detailText()->text(), QString::fromUtf8("“<b>sin</b> <img src=x>”"));
    EXPECT_EQ(row->detailText()->textFormat(), Qt::PlainText);
}

TEST(OrderScreen, LongDishNamesTakeTwoLinesAtMost) {
    OpenOrder o(waiterSession(), {});
    auto p = db::ProductsCompanion::insert({.categoryId = 1,
                                            .sku = QString("L-1"),
                                            .name = QString("Parrillada familiar con chorizo, costilla, pollo, "
                                                            "tortillas, chimol, frijoles y queso"),
                                            .priceCents = 99000,
                                            .taxRatePercent = 15});
    // A fixed id, so that the new dish can be found as tile(50).
    p.id = 50;
    await(o.floor.db().insert(o.floor.db().products(), p));
    ASSERT_TRUE(waitUntil([&] { return o.screen->menu()->tile(50) != nullptr; }));
    // The shown text is read once the layouts have settled.
    ASSERT_TRUE(layoutsDone(&o.window.window));
    const QString shown = o.screen->menu()->tile(50)->nameText()->text();
    // The line break is part of the shown text, so one '\n' at most means two lines at most. The
    // ellipsis checked below proves that the name was cut and didn't simply fit.
    EXPECT_LE(shown.count('\n'), 1);
    EXPECT_TRUE(shown.startsWith("Parrillada"));
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8("…"))) << shown.toStdString();
}

TEST(OrderScreen, EveryOptionTheWholeNoteAndTheStateShowOnTheTicketRow) {
    const QString note = QString::fromUtf8(
        "sin cebolla y con la salsa aparte por favor, el cliente es alérgico al ajo, muy importante");
    // Enough lines that the list scrolls: its scroll bar narrows the rows and their titles wrap.
    for (const auto& [size, name] : {std::pair{QSize(1280, 800), QString("order_long_note")},
                                     std::pair{QSize(600, 800), QString("order_long_note_narrow")}}) {
        SCOPED_TRACE(name.toStdString());
        OpenOrder o(waiterSession(), {}, 5, size);
        // At 600 px the screen shows tabs, and the ticket is on the second one. Its rows need to
        // be on show for their sizes to mean anything.
        if (!o.screen->isWide()) o.screen->tabBar()->setCurrentIndex(1);
        auto& repo = o.floor.container->read(orderRepositoryProvider);
        await(repo.addItem(o.orderId, {.productId = 3, .modifierIds = {2, 4}, .notes = note}));
        await(repo.addItem(o.orderId, {.productId = 1, .quantity = 2}));
        // With the two above this makes six lines, the count waited for below.
        for (int i = 0; i < 4; ++i) await(repo.addItem(o.orderId, {.productId = 3, .modifierIds = {2, 4}, .notes = note}));
        // Shown first while pending, then sent: the state line comes into rows already laid out.
        ASSERT_TRUE(waitUntil([&] { return o.screen->ticket()->rowCount() == 6; }));
        ASSERT_TRUE(layoutsDone(&o.window.window));
        await(repo.sendToKitchen(o.orderId));
        ASSERT_TRUE(waitUntil([&] { return o.screen->lines().first().status == "enviado"; }));
        ASSERT_TRUE(layoutsDone(&o.window.window));
        auto* first = static_cast<TicketLineRow*>(o.screen->ticket()->row(o.screen->lines().first().id));
        // Each option has a line of its own with a plus, then comes the whole note in quotes and
        // last the state. The state appears with the send, so the row must grow after it was first
        // laid out.
        EXPECT_EQ(first->detailText()->text(),
                  QString::fromUtf8("+ Tres cuartos\n+ Queso extra\n“") + note + QString::fromUtf8("”\nEn cocina"));
        // Each text has the height its wrapped lines need, inside its row, and none covers another.
        for (const auto& line : o.screen->lines()) {
            auto* row = static_cast<TicketLineRow*>(o.screen->ticket()->row(line.id));
            const QList<ui::Text*> texts{row->titleText(), row->detailText(), row->amountText()};
            for (int i = 0; i < texts.size(); ++i) {
                ui::Text* t = texts[i];
                // A wrapping text needs more height the narrower it is, so it is asked for its
                // present width. One that doesn't wrap has a single natural height.
                const int need = t->wordWrap() ? t->heightForWidth(t->width()) : t->sizeHint().height();
                EXPECT_GE(t->height(), need) << t->text().toStdString();
                const QRect r(t->mapTo(row, QPoint(0, 0)), t->size());
                EXPECT_TRUE(row->rect().contains(r)) << t->text().toStdString();
                // Starting at i + 1 compares each pair once: title with detail, title with amount,
                // detail with amount.
                for (int j = i + 1; j < texts.size(); ++j)
                    EXPECT_FALSE(r.intersects(QRect(texts[j]->mapTo(row, QPoint(0, 0)), texts[j]->size())));
            }
        }
        EXPECT_TRUE(saveShot(o.window.window, name + "_light"));
        themeController().setBrightness(Brightness::Dark);
        ASSERT_TRUE(layoutsDone(&o.window.window));
        EXPECT_TRUE(saveShot(o.window.window, name + "_dark"));
        // The theme is shared beyond this fixture, so it goes back to light before the next size
        // is built.
        themeController().setBrightness(Brightness::Light);
    }
}

TEST(OrderScreen, TheOptionsMenuEntriesCarryTheirIcons) {
    for (const auto& [table, labels] : {std::pair{std::optional<qint64>(5), QStringList{"Cambiar de mesa", "Liberar mesa"}},
                                        std::pair{std::optional<qint64>(), QStringList{"Cancelar pedido"}}}) {
        OpenOrder o(waiterSession(), {"pendiente"}, table);
        ui::IconButton* options = nullptr;
        // The button is recognised by its tooltip. The loop repeats until it exists.
        ASSERT_TRUE(waitUntil([&] {
            for (auto* b : o.screen->findChildren<ui::IconButton*>())
                if (b->toolTip() == QString::fromUtf8("Más opciones")) options = b;
            return options != nullptr;
        }));
        tap(options);
        QMenu* menu = nullptr;
        // The menu is looked for under the screen, and it must be visible too: existing isn't
        // enough to show that the tap opened it.
        ASSERT_TRUE(waitUntil([&] { return (menu = o.screen->findChild<QMenu*>()) && menu->isVisible(); }));
        QStringList shown;
        for (QAction* a : menu->actions()) {
            shown << a->text();
            EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
        }
        EXPECT_EQ(shown, labels);
        // The picture is taken for the table's menu alone, as both rounds would write to the same
        // file name.
        if (table) EXPECT_TRUE(menu->grab().save(screenshotDir() + "/order_options_menu_light.png"));
        menu->close();
    }
}

namespace {

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted by how
// bright the eye sees it. Black gives 0 and white gives 1.
double luminance(QColor c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The WCAG contrast ratio. The lighter colour goes on top whatever the order of the arguments, so
// the result is at least 1: equal colours give 1, white and black give 1.05 / 0.05 = 21.
double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour an icon is drawn in: its most opaque pixel.
QColor inkOf(const QIcon& icon) {
    // ARGB32 keeps colour and opacity apart. In a premultiplied format a half-transparent pixel
    // would read darker than its ink.
    const QImage image = icon.pixmap(20).toImage().convertToFormat(QImage::Format_ARGB32);
    QColor ink;
    // Below any real alpha, so the first pixel is taken even if it is transparent. After that a
    // pixel must be strictly more opaque to win, which skips the blended edges. An empty image
    // leaves the colour invalid.
    int alpha = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > alpha) {
                alpha = qAlpha(image.pixel(x, y));
                ink = QColor::fromRgb(image.pixel(x, y));
            }
    return ink;
}

}  // namespace

// In either theme, also after switching while the menu exists, its icons read against its
// background at 4.5:1 or more.
TEST(OrderScreen, TheOptionsMenuIconsStandOutInBothThemes) {
    OpenOrder o(waiterSession(), {"pendiente"}, 5, {1280, 720});
    ui::IconButton* options = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto* b : o.screen->findChildren<ui::IconButton*>())
            if (b->toolTip() == QString::fromUtf8("Más opciones") && b->isVisible()) options = b;
        return options != nullptr;
    }));
    tap(options);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = o.screen->findChild<QMenu*>()) && menu->isVisible(); }));
    for (auto brightness : {Brightness::Light, Brightness::Dark}) {
        // The menu stays open through both rounds, so in the dark one its icons must have been
        // redrawn for the new theme.
        themeController().setBrightness(brightness);
        // Read after the switch, so it belongs to the same theme as the icons.
        const QColor background = ThemeController::current().colors.surfaceContainer;
        for (QAction* a : menu->actions())
            EXPECT_GE(contrast(inkOf(a->icon()), background), 4.5)
                << a->text().toStdString() << (brightness == Brightness::Dark ? " dark" : " light");
    }
    themeController().setBrightness(Brightness::Light);
    menu->close();
}

// "Más opciones" sits at the window's right edge: its menu opens inside the window, not past it.
TEST(OrderScreen, TheOptionsMenuOpensInsideTheWindow) {
    // In the first case the window ends where the screen does: -480 + 1280 = 800. In the second it
    // ends at 100 + 600 = 700, leaving 100 px of screen to the right. A menu kept merely on the
    // screen could pass the first case and still stick out of the window in the second.
    struct Case {
        QSize size;
        QPoint at;  // on the test screen (800 x 600): the window's right edge before the screen's
        const char* shot;
    };
    for (const Case& c : {Case{{1280, 720}, {-480, 0}, "order_options_open"}, Case{{600, 500}, {100, 50}, nullptr}}) {
        OpenOrder o(waiterSession(), {"pendiente"}, 5, c.size);
        QWidget& window = o.window.window;
        window.move(c.at);
        ui::IconButton* options = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (auto* b : o.screen->findChildren<ui::IconButton*>())
                if (b->toolTip() == QString::fromUtf8("Más opciones") && b->isVisible()) options = b;
            return options != nullptr;
        }));
        tap(options);
        QMenu* menu = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (menu = o.screen->findChild<QMenu*>()) && menu->isVisible(); }));
        // Window, button and menu are all compared in screen coordinates, which is how a top-level
        // menu reports its geometry.
        const QRect inside(window.mapToGlobal(QPoint(0, 0)), window.size());
        const QRect anchor(options->mapToGlobal(QPoint(0, 0)), options->size());
        EXPECT_TRUE(inside.contains(menu->geometry())) << c.size.width() << ": " << menu->geometry().x() << ","
                                                       << menu->geometry().right() << " in " << inside.right();
        EXPECT_GE(menu->geometry().top(), anchor.bottom());  // under the button, not over it
        if (c.shot) {
            for (auto brightness : {Brightness::Light, Brightness::Dark}) {
                themeController().setBrightness(brightness);
                ASSERT_TRUE(layoutsDone(&window));
                // The menu is a window of its own: drawn over the screen where it stands.
                QImage image = window.grab().toImage();
                QPainter painter(&image);
                // Subtracting the window's corner turns the menu's place on the screen into one
                // inside the picture. With the first case at x = -480, a menu at screen x 500 is
                // drawn at 980.
                painter.drawPixmap(menu->geometry().topLeft() - inside.topLeft(), menu->grab());
                // The painter has to let go of the image before it is saved.
                painter.end();
                EXPECT_TRUE(image.save(screenshotDir() + "/" + c.shot +
                                       (brightness == Brightness::Light ? "_light.png" : "_dark.png")));
            }
            // The theme outlives this window, so the next case must find it light again.
            themeController().setBrightness(Brightness::Light);
        }
        menu->close();
    }
}

TEST(OrderScreen, AmountsAlignWithOrWithoutAnActionInTheirFortyEightPixelSlot) {
    OpenOrder o(waiterSession(), {"listo", "enviado", "enviado"});
    auto& repo = o.floor.container->read(orderRepositoryProvider);
    // Voiding the third line leaves it without an action, the one row here whose slot is empty.
    EXPECT_EQ(await(repo.voidItems(o.orderId, {o.lineIds[2]}, {.force = true, .reason = "Se pidió por error"})), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return o.row(2) && o.row(2)->action() == TicketLineRow::Action::None; }));
    ASSERT_TRUE(layoutsDone(&o.window.window));
    // Amount, 8 px apart, a 48 px slot for the action (empty or not), the row's 4 px margin.
    for (int i = 0; i < 3; ++i) {
        TicketLineRow* row = o.row(i);
        // QRect::right() is the last pixel inside, one short of the edge, hence the + 1.
        const int amountRight = row->amountText()->geometry().right() + 1;
        // 60 px in all, so in a row 400 px wide each amount ends at 340, with or without a button
        // beside it.
        EXPECT_EQ(row->width() - amountRight, 8 + 48 + 4) << i;
        // The row without an action may have no button; its amount has been checked already.
        if (auto* b = row->actionButton()) {
            const QRect r(b->mapTo(row, QPoint(0, 0)), b->size());
            EXPECT_GE(r.left(), amountRight + 8) << i;
            EXPECT_LE(r.right() + 1, row->width() - 4) << i;
        }
    }
}

