#pragma once

// The branch of a day of service and the staff's moves on its screens: the server double, the
// realtime double, the kitchen and receipt printers, the cashier, waiter and kitchen terminals,
// and what each person does, as taps and keys on the real screens. Each move returns false
// when the screen did not do what it should; the checks are the caller's.

#include "core/domain/status_words.h"
#include "core/printing/esc_pos_parser.h"
#include "features/cashier/blind_count_dialog.h"
#include "features/cashier/cash_body.h"
#include "features/cashier/cash_screen.h"
#include "features/cashier/checkout_screen.h"
#include "features/cashier/open_cash_form.h"
#include "features/cashier/payment_line_editor.h"
#include "features/kitchen/kitchen_screen.h"
#include "features/kitchen/ticket_card.h"
#include "features/orders/item_options_dialog.h"
#include "features/orders/menu_pane.h"
#include "features/orders/order_screen.h"
#include "features/orders/product_tile.h"
#include "features/orders/table_card.h"
#include "features/orders/tables_screen.h"
#include "features/orders/ticket_panel.h"
#include "ui/kit/card.h"
#include "ui/kit/chip.h"
#include "ui/kit/dialog.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/overlay_panel.h"
#include "ui/kit/state_view.h"
#include "ui/kit/text.h"

#include "day_terminal.h"
#include "support/day_server.h"
#include "support/fake_printer.h"
#include "support/realtime_server.h"
#include "support/stoppable_printer.h"

#include <QAbstractButton>
#include <QComboBox>

#include <algorithm>

namespace qv::test::day {

inline void tap(QWidget* w) {
    if (w) QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

inline void type(ui::TextField* field, const QString& text) {
    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), text);
}

// The topmost dialog of a terminal's window, optionally by its object name.
inline ui::Dialog* waitForDialog(DayTerminal& t, const QString& objectName = {}) {
    ui::Dialog* d = nullptr;
    const bool shown = waitUntil([&] {
        d = qobject_cast<ui::Dialog*>(ui::OverlayPanel::topmost(t.window.get()));
        return d && (objectName.isEmpty() || d->objectName() == objectName);
    });
    return shown ? d : nullptr;
}

// Presses the visible button of `root` labelled `label`.
[[nodiscard]] inline bool press(QWidget* root, const QString& label) {
    if (!root) return false;
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (b->text() == label && b->isVisibleTo(root)) {
            QTest::mouseClick(b, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

// The printed text rows of a printer job, read back through the ESC/POS reader.
inline QStringList printedRows(const QByteArray& job) {
    QStringList rows;
    for (const TicketRow& row : parseEscPos(job))
        if (const auto* text = std::get_if<TicketText>(&row)) rows << text->text;
    return rows;
}

// The order screen of the waiter after tapping a table on the map.
inline OrderScreen* openTable(DayTerminal& waiter, TablesScreen* map, qint64 tableId) {
    // A tap while the map is still opening (or coming back from) an order is ignored.
    if (!waitUntil([&] { return map->card(tableId) != nullptr && !map->isOpening(); })) return nullptr;
    tap(map->card(tableId));
    OrderScreen* screen = nullptr;
    return waitUntil([&] { return (screen = waiter.top<OrderScreen>()) && screen->menu()->tileCount() > 0; }) ? screen : nullptr;
}

// Adds a product through its options dialog, with the cheese when `cheese`.
[[nodiscard]] inline bool addWithOptions(DayTerminal& waiter, OrderScreen* screen, qint64 productId, bool cheese, int quantity = 1) {
    const qsizetype before = screen->lines().size();
    tap(screen->menu()->tile(productId));
    ItemOptionsDialog* dialog = nullptr;
    if (!waitUntil([&] { return (dialog = qobject_cast<ItemOptionsDialog*>(ui::OverlayPanel::topmost(waiter.window.get()))); }))
        return false;
    if (cheese) tap(dialog->chip(DayServer::cheese));
    for (int q = 1; q < quantity; ++q) tap(dialog->moreButton());
    tap(dialog->addButton());
    return waitUntil([&] { return screen->lines().size() == before + 1; });
}

// A product without options goes on the order at the first tap.
[[nodiscard]] inline bool addPlain(OrderScreen* screen, qint64 productId) {
    const qsizetype before = screen->lines().size();
    tap(screen->menu()->tile(productId));
    return waitUntil([&] { return screen->lines().size() == before + 1; });
}

[[nodiscard]] inline bool sendToKitchen(OrderScreen* screen) {
    tap(screen->ticket()->sendButton());
    return waitUntil([&] {
        return !screen->lines().isEmpty() && std::all_of(screen->lines().begin(), screen->lines().end(), [](const auto& l) {
            return l.status == lineStatus::enviado;
        });
    });
}

// The card of an order at a station on the kitchen display.
inline kitchen::TicketCard* kitchenCard(KitchenScreen* screen, const QString& orderId, const QString& station = {}) {
    for (auto* c : screen->cards())
        if (c->ticket().orderId == orderId && (station.isEmpty() || c->ticket().stationName == station)) return c;
    return nullptr;
}

// The cook starts a station's card and marks it all ready.
[[nodiscard]] inline bool cookStation(DayTerminal& kitchen, KitchenScreen* display, const QString& orderId, const QString& station) {
    kitchen::TicketCard* card = nullptr;
    if (!waitUntil([&] { return (card = kitchenCard(display, orderId, station)) != nullptr; })) return false;
    tap(card->startButton());
    auto lineIn = [&](const QString& status) {
        const auto lines = kitchen.lines(orderId);
        return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.status == status; });
    };
    if (!waitUntil([&] { return lineIn(lineStatus::enPreparacion); })) return false;
    if (!waitUntil([&] {
            card = kitchenCard(display, orderId, station);
            return card && card->allReadyButton() && card->allReadyButton()->isVisible();
        }))
        return false;
    tap(card->allReadyButton());
    return waitUntil([&] { return lineIn(lineStatus::listo); });
}

// The till opened with a float typed on its form.
[[nodiscard]] inline bool openTill(CashScreen* till, const QString& typedFloat) {
    if (!waitUntil([&] { return till->openForm() != nullptr; })) return false;
    type(till->openForm()->floatField(), typedFloat);
    tap(till->openForm()->openButton());
    return waitUntil([&] { return till->cashBody() != nullptr; });
}

// The checkout of an order from the till's list, ready to charge.
inline CheckoutScreen* openCheckout(DayTerminal& cashier, CashScreen* till, const QString& orderId) {
    if (!waitUntil([&] { return till->cashBody() && till->cashBody()->orderCard(orderId) != nullptr; })) return nullptr;
    tap(till->cashBody()->orderCard(orderId));
    CheckoutScreen* checkout = nullptr;
    const bool ready = waitUntil([&] {
        return (checkout = cashier.top<CheckoutScreen>()) &&
               checkout->stateView()->state() == ui::StateView::State::Content && checkout->chargeButton()->isVisible();
    });
    return ready ? checkout : nullptr;
}

// The first tip chip, `cash` typed on the cash line and the rest on a card with its reference.
[[nodiscard]] inline bool splitWithTip(CheckoutScreen* checkout, const QString& cash, const QString& reference) {
    tap(checkout->tipChip(1));
    type(checkout->lineEditor(0)->amountField(), cash);
    tap(checkout->otherPaymentButton());
    if (!waitUntil([&] { return checkout->lineEditor(1) != nullptr; })) return false;
    type(checkout->lineEditor(1)->referenceField(), reference);
    return true;
}

// Charges and closes the result; false when no result came.
[[nodiscard]] inline bool charge(DayTerminal& cashier, CheckoutScreen* checkout) {
    tap(checkout->chargeButton());
    return press(waitForDialog(cashier, QStringLiteral("chargeResult")), QStringLiteral("Listo"));
}

// The blind count with bills of L 500 and L 200, then the close.
inline ui::Dialog* closeTill(DayTerminal& cashier, CashScreen* till, const QString& fiveHundreds, const QString& twoHundreds) {
    tap(till->closeButton());
    auto* count = qobject_cast<BlindCountDialog*>(waitForDialog(cashier));
    if (!count) return nullptr;
    type(count->billField(50000), fiveHundreds);
    type(count->billField(20000), twoHundreds);
    if (!press(count, QStringLiteral("Cerrar caja"))) return nullptr;
    return waitForDialog(cashier, QStringLiteral("closeResult"));
}

// The branch: its server, realtime service, printers and three terminals.
struct Branch {
    Branch() : server(realtime.port(), kitchenPrinter.port(), receiptPrinter.port()) {}

    // The three terminals connected and signed in, the cashier serving the hub.
    [[nodiscard]] bool setUp() {
        if (!cashier.connectAndSignIn(server.connectionCode("C1"))) return false;
        if (!waitUntil([&] { return server.pullsOf("C1") >= 1; })) return false;
        for (int i = 0; i < 5 && !server.hubAddress(); ++i) cashier.syncNow();
        if (!server.hubAddress()) return false;
        return waiter.connectAndSignIn(server.connectionCode("M1")) && kitchen.connectAndSignIn(server.connectionCode("K1"));
    }
    void syncAll() {
        for (DayTerminal* t : {&cashier, &waiter, &kitchen}) t->syncNow();
    }

    FakePrinter kitchenPrinter;
    StoppablePrinter receiptPrinter;
    RealtimeServer realtime;
    DayServer server;
    // The waiter's window comes first: its message bar is the process's application bar, where
    // ready notices appear (one terminal per process in the restaurant).
    DayTerminal waiter{QStringLiteral("M1")};
    DayTerminal cashier{QStringLiteral("C1")};
    DayTerminal kitchen{QStringLiteral("K1")};
};

}  // namespace qv::test::day
