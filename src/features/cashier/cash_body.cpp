/*
 * Keeps two lists in step with their providers: the orders still to be charged and the invoices of
 * one cash session. Each provider value goes to showOrders() or showInvoices(), which create
 * widgets for new keys and refill them with current data. A widget carries its latest record as a
 * property, and its click handler reads that record to start a checkout or a void. Those actions
 * run as detached coroutines and do not touch the lists themselves; the rows change when the
 * providers deliver new values.
 */
#include "features/cashier/cash_body.h"

#include "core/async/detach.h"
#include "core/data/repositories/cashier_exception.h"
#include "features/cashier/cashier_providers.h"
#include "features/cashier/checkout_screen.h"
#include "features/cashier/till_services.h"
#include "features/orders/money.h"
#include "ui/kit/button.h"
#include "ui/kit/card.h"
#include "ui/kit/dialog.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/list_tile.h"
#include "ui/kit/navigator.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qv {

namespace {

ui::Text* heading(const QString& text) {
    auto* t = new ui::Text(text, TextRole::TitleMedium);
    t->setColorRole(ColorRole::Primary);
    t->setWeight(600);
    return t;
}

ui::Text* emptyText(const QString& text) {
    auto* t = new ui::Text(text, TextRole::BodyLarge);
    t->setColorRole(ColorRole::OnSurfaceVariant);
    t->setWordWrap(true);
    return t;
}

// One unpaid order: label and number at the start, the due at the end.
ui::Card* makeOrderCard() {
        auto* card = new ui::Card;
        card->setTappable(true);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(20, 14, 20, 14);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new ui::Text({}, TextRole::TitleLarge);
        // The object names set here are how fillOrderCard() finds the texts; renaming one means
        // changing both places, since the lookup result is used without a null test.
        title->setObjectName("label");
        auto* subtitle = new ui::Text({}, TextRole::BodyMedium);
        subtitle->setObjectName("number");
        subtitle->setColorRole(ColorRole::OnSurfaceVariant);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        auto* amount = new ui::Text({}, TextRole::TitleLarge);
        amount->setObjectName("due");
        amount->setWeight(700);
        row->addLayout(texts, 1);
        row->addWidget(amount, 0, Qt::AlignVCenter);
        return card;
}

void fillOrderCard(ui::Card* card, const UnpaidOrder& o) {
    card->findChild<ui::Text*>("label")->setText(o.label);
    card->findChild<ui::Text*>("number")->setText(o.order.number);
    card->findChild<ui::Text*>("due")->setText(money(o.dueCents));
}

// The void dialog's confirm: the dialog stays open on a refusal, with the message under "Motivo".
QCoro::Task<void> confirmVoid(QPointer<ui::Dialog> dialog, QPointer<ui::TextField> reason,
                              QPointer<ui::Button> confirm, CashierRepository* repo, QString invoiceId,
                              QString sessionId, std::function<void()> syncNow) {
    // The pointers turn null when their widgets are destroyed, which can happen before this starts
    // or while the repository is working.
    if (!dialog || !reason || !confirm) co_return;
    // Disabled during the call so that a second click cannot send the same void twice.
    confirm->setEnabled(false);
    std::optional<QString> refusal;
    try {
        co_await repo->voidInvoice(invoiceId, reason->text(), sessionId);
    } catch (const CashierException& e) {
        refusal = e.message;
    } catch (...) {
        // An unexpected error gives the button back, if it still exists, so the user can try
        // again; the error itself goes on to the caller.
        if (confirm) confirm->setEnabled(true);
        throw;
    }
    // Asked for before the dialog is checked: the void has gone through even if the dialog was
    // closed meanwhile, and it still has to be synced. `syncNow` may be an empty function, hence
    // the test.
    if (!refusal && syncNow) syncNow();
    // From here on only the dialog is tested, because the field and the button live inside it.
    if (!dialog) co_return;
    confirm->setEnabled(true);
    if (refusal) {
        reason->setError(refusal);
    } else {
        dialog->finish(true);
    }
}

}  // namespace

// The body belongs to one cash session for its whole life: `_cashSession` is set here and its id
// picks the invoices that are watched. Another session needs another CashBody.
CashBody::CashBody(Container& container, Session session, db::CashSession cashSession, QWidget* parent)
    : QWidget(parent), _container(container), _session(std::move(session)), _cashSession(std::move(cashSession)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(10);

    column->addWidget(heading(QStringLiteral("Por cobrar")));
    auto* ordersHost = new QWidget;
    auto* ordersBox = new QVBoxLayout(ordersHost);
    ordersBox->setContentsMargins(0, 0, 0, 0);
    ordersBox->setSpacing(8);
    _noOrders = emptyText(QStringLiteral("No hay pedidos pendientes de cobro."));
    ordersBox->addWidget(_noOrders);
    // The empty text sits at index 0 of the box, so the cards begin at index 1. The invoice list
    // below is laid out the same way.
    _orders = std::make_unique<ui::KeyedChildren<QString, ui::Card>>(ordersBox, 1);
    column->addWidget(ordersHost);

    column->addSpacing(12);
    column->addWidget(heading(QStringLiteral("Facturas de este turno")));
    auto* invoicesHost = new QWidget;
    auto* invoicesBox = new QVBoxLayout(invoicesHost);
    invoicesBox->setContentsMargins(0, 0, 0, 0);
    invoicesBox->setSpacing(0);
    _noInvoices = emptyText(QStringLiteral("Aún no se ha cobrado nada en este turno."));
    invoicesBox->addWidget(_noInvoices);
    _invoices = std::make_unique<ui::KeyedChildren<QString, QWidget>>(invoicesBox, 1);
    column->addWidget(invoicesHost);
    column->addStretch(1);

    // Both texts start hidden and are left to showOrders() and showInvoices(). This comes before
    // the watches, so that it cannot undo what a callback has already shown.
    _noOrders->setVisible(false);
    _noInvoices->setVisible(false);
    _container.watch(unpaidOrdersProvider, this, [this](const AsyncValue<QList<UnpaidOrder>>& v) {
        showOrders(v.valueOrNull() ? *v.valueOrNull() : QList<UnpaidOrder>{});
    });
    _container.watch(sessionInvoicesProvider(_cashSession.id), this, [this](const AsyncValue<QList<db::Invoice>>& v) {
        showInvoices(v.valueOrNull() ? *v.valueOrNull() : QList<db::Invoice>{});
    });
}

// The three functions passed to update() give an order's key, build a card and fill a card. The
// click is connected only where the card is built, so refilling a card does not add a second
// connection.
void CashBody::showOrders(const QList<UnpaidOrder>& orders) {
    _noOrders->setVisible(orders.isEmpty());
    _orders->update(
        orders, [](const UnpaidOrder& o) { return o.order.id; },
        [this](const UnpaidOrder& o) {
            (void)o;
            ui::Card* card = makeOrderCard();
            connect(card, &ui::Card::clicked, this, [this, card] {
                // Read at the moment of the click, not captured when the card was made, so a
                // reused card opens the order as last delivered. The property is invalid until the
                // card has been filled once.
                const QVariant data = card->property("unpaid");
                if (data.isValid()) detach(openCheckout(data.value<UnpaidOrder>()));
            });
            return card;
        },
        [](ui::Card* card, const UnpaidOrder& o) {
            fillOrderCard(card, o);
            card->setProperty("unpaid", QVariant::fromValue(o));
        });
}

// Takes the order by value because the coroutine outlives the click handler's temporary. Without a
// navigator around this widget nothing is opened. For a label "Mesa 4" and a number "A-12" the
// screen is titled "Mesa 4 · A-12".
QCoro::Task<void> CashBody::openCheckout(UnpaidOrder order) {
    ui::Navigator* nav = ui::Navigator::of(this);
    if (!nav) co_return;
    auto* screen = new CheckoutScreen(_container, order.order.id, _cashSession.id, _session,
                                      order.label + QStringLiteral(" · ") + order.order.number);
    co_await nav->push(screen);
}

// Works like showOrders(), with the whole invoice kept on the row for its void button.
void CashBody::showInvoices(const QList<db::Invoice>& invoices) {
    _noInvoices->setVisible(invoices.isEmpty());
    _invoices->update(
        invoices, [](const db::Invoice& i) { return i.id; },
        [this](const db::Invoice&) {
            auto* tile = new ui::ListTile(QString());
            auto* end = new QWidget;
            auto* row = new QHBoxLayout(end);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            auto* amount = new ui::Text({}, TextRole::TitleMedium);
            amount->setObjectName("total");
            auto* voidButton = new ui::IconButton(QStringLiteral("block"), QStringLiteral("Anular factura"));
            voidButton->setObjectName("void");
            auto* spacer = new QWidget;
            spacer->setObjectName("spacer");
            // As wide as the void button and visible exactly when the button is not, so the totals
            // line up in rows with and without it.
            spacer->setFixedSize(voidButton->sizeHint());
            row->addWidget(amount);
            row->addWidget(voidButton);
            row->addWidget(spacer);
            tile->setTrailing(end);
            connect(voidButton, &QToolButton::clicked, this, [this, tile] {
                const QVariant data = tile->property("invoice");
                if (data.isValid()) detach(voidInvoice(data.value<db::Invoice>()));
            });
            // The cast gives the lambda the QWidget pointer type that the keyed list holds.
            return static_cast<QWidget*>(tile);
        },
        [](QWidget* w, const db::Invoice& inv) {
            // Valid because the function above creates nothing but ListTile rows for this list.
            auto* tile = static_cast<ui::ListTile*>(w);
            const bool voided = inv.status == QLatin1String("anulada");
            tile->setTitle(inv.number.value_or(QStringLiteral("Ticket sin valor fiscal")));
            tile->setSubtitle(inv.customerName + (voided ? QStringLiteral(" · ANULADA") : QString()));
            auto* amount = tile->findChild<ui::Text*>("total");
            amount->setText(money(inv.totalCents));
            // The strike is set on every fill, on or off, because the row may have shown another
            // state before. An invoice that goes from "emitida" to "anulada" gets its total struck
            // out and its button replaced by the spacer.
            QFont f = amount->font();
            f.setStrikeOut(voided);
            amount->setFont(f);
            // Tested apart from `voided`: a status that is neither "emitida" nor "anulada" shows
            // no strike and offers no void.
            const bool issued = inv.status == QLatin1String("emitida");
            tile->findChild<QWidget*>("void")->setVisible(issued);
            tile->findChild<QWidget*>("spacer")->setVisible(!issued);
            tile->setProperty("invoice", QVariant::fromValue(inv));
        });
}

// Builds the dialog and waits for it to end; the void itself is done by confirmVoid(). The invoice
// is held by value, so a list update while the dialog is open does not change what is being
// voided.
QCoro::Task<void> CashBody::voidInvoice(db::Invoice invoice) {
    auto* dialog = new ui::Dialog(invoice.number ? QStringLiteral("Anular ") + *invoice.number
                                                 : QStringLiteral("Anular ticket"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* text = new ui::Text(QStringLiteral("Se devuelven %1 y los platillos vuelven a quedar por cobrar. El número "
                                             "de factura no se reutiliza.")
                                  .arg(money(invoice.totalCents)),
                              TextRole::BodyMedium);
    text->setWordWrap(true);
    text->setColorRole(ColorRole::OnSurfaceVariant);
    auto* reason = new ui::TextField(QStringLiteral("Motivo"));
    reason->setMaxLength(160, false);
    column->addWidget(text);
    column->addWidget(reason);
    dialog->setContent(content);
    dialog->setInitialFocus(reason->lineEdit());
    dialog->addAction(QStringLiteral("No anular"), false);
    ui::Button* confirm = dialog->addAction(QStringLiteral("Anular factura"), true, ui::Button::Variant::Filled);
    // Clears the button's connections to the dialog, so that confirmVoid() decides when it closes.
    // Done before the connect below, which has the dialog as context and would be cleared too.
    QObject::disconnect(confirm, &QPushButton::clicked, dialog, nullptr);

    CashierRepository* repo = &_container.read(cashierRepositoryProvider);
    QObject::connect(confirm, &QPushButton::clicked, dialog,
                     [dialog, reason, confirm, repo, invoiceId = invoice.id, sessionId = _cashSession.id,
                      syncNow = tillSyncNow(_container, _session)] {
                         // The raw pointers become QPointers in this call, while the widgets still
                         // exist, and the coroutine keeps its own copies of the ids and of
                         // `syncNow`.
                         detach(confirmVoid(dialog, reason, confirm, repo, invoiceId, sessionId, syncNow));
                     });
    co_await dialog->exec(this);
}

}  // namespace qv
