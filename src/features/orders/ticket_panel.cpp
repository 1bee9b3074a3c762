/*
 * Shows an order's lines, totals and send button, and passes the user's actions on. setOrder and
 * the two watches only store data; rebuild then redraws everything from the members. Line rows are
 * kept by line id and updated in place. Removing and delivering go straight to the repositories,
 * while voiding and sending go to the callbacks given to the constructor. No action edits _lines:
 * a row changes when setOrder brings new data.
 */
#include "features/orders/ticket_panel.h"

#include "core/async/detach.h"
#include "core/di/container.h"
#include "core/domain/status_words.h"
#include "core/providers/shell_providers.h"
#include "features/orders/floor_providers.h"
#include "features/orders/money.h"
#include "features/orders/order_providers.h"
#include "features/orders/ticket_line_row.h"
#include "ui/kit/button.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/divider.h"
#include "ui/kit/keyed_children.h"
#include "ui/kit/text.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace qv {

namespace {

// Label at the left, amount at the right.
ui::Text* totalRow(QVBoxLayout* column, const QString& label, TextRole role) {
    // Returns only the amount label, the part rebuild has to change; the caption is fixed once the
    // row is built.
    auto* row = new QHBoxLayout;
    auto* l = new ui::Text(label, role);
    auto* amount = new ui::Text(money(0), role);
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(l, 1);
    row->addWidget(amount);
    column->addLayout(row);
    return amount;
}

// A line row and the divider under it, kept together.
class DividedRow : public QWidget {
public:
    DividedRow() {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        row = new TicketLineRow;
        column->addWidget(row);
        column->addWidget(new ui::Divider);
    }
    TicketLineRow* row;
};

}  // namespace

TicketPanel::TicketPanel(Container& container, QString orderId, std::function<void()> send, LineAction voidLine,
                         QWidget* parent)
    : QWidget(parent), _container(container), _orderId(std::move(orderId)), _sendAction(std::move(send)),
      _voidLine(std::move(voidLine)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _empty = new ui::Text(QStringLiteral("Toca un platillo para agregarlo."), TextRole::BodyLarge);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setColorRole(ColorRole::OnSurfaceVariant);
    _empty->setWordWrap(true);

    _list = new QWidget;
    _rows = new QVBoxLayout(_list);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    _rows->addStretch();
    // Must follow the creation of _rows, the layout it manages the line widgets in.
    _keyed = std::make_unique<ui::KeyedChildren<QString, QWidget>>(_rows);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(_list);
    _scroll = scroll;
    // Both have the same stretch and rebuild shows exactly one of them, so the totals stay at the
    // bottom with or without lines.
    column->addWidget(_empty, 1);
    column->addWidget(scroll, 1);

    column->addWidget(new ui::Divider);
    auto* totals = new QVBoxLayout;
    totals->setContentsMargins(16, 12, 16, 16);
    totals->setSpacing(6);
    _subtotal = totalRow(totals, QStringLiteral("Subtotal"), TextRole::BodyLarge);
    _tax = totalRow(totals, QStringLiteral("ISV"), TextRole::BodyLarge);
    _total = totalRow(totals, QStringLiteral("Total"), TextRole::TitleLarge);
    totals->addSpacing(8);
    _send = new ui::Button(QStringLiteral("restaurant"), QString(), ui::Button::Variant::Filled);
    _send->setFixedHeight(52);
    ui::MessageBar::keepClear(_send);
    connect(_send, &QPushButton::clicked, this, [this] {
        // The callback may be empty, in which case a press does nothing.
        if (_sendAction) _sendAction();
    });
    totals->addWidget(_send);
    column->addLayout(totals);

    // The watches come after all widgets are built because rebuild uses the row keeper, the total
    // labels and the send button.
    _container.watch(serviceProfileProvider, this, [this](const AsyncValue<ServiceProfile>& v) {
        _profile = v.valueOr(ServiceProfile{});
        rebuild();
    });
    _container.watch(orderItemModifiersProvider(_orderId), this,
                     [this](const AsyncValue<QMap<QString, QList<db::OrderItemModifier>>>& v) {
                         _modifiers = v.valueOr({});
                         scheduleRebuild();
                     });
    rebuild();
}

TicketPanel::~TicketPanel() = default;

void TicketPanel::setOrder(const std::optional<db::Order>& order, const QList<db::OrderItem>& lines, bool sending) {
    const bool sendingChanged = sending != _sending;
    _order = order;
    _lines = lines;
    _sending = sending;
    // The send button answers a press at once; data changes are drawn together.
    if (sendingChanged) {
        rebuild();
    } else {
        scheduleRebuild();
    }
}

void TicketPanel::scheduleRebuild() {
    if (_rebuildQueued) return;
    _rebuildQueued = true;
    // Several changes in one turn share this timer. The flag is tested again because rebuild may
    // have been called directly since.
    QTimer::singleShot(0, this, [this] {
        if (_rebuildQueued) rebuild();
    });
}

// A line can be voided once it is past pending, not yet voided and not on an invoice. Pending
// lines are excluded because they get the remove action instead.
bool TicketPanel::voidable(const db::OrderItem& line) {
    return !line.invoiceId && line.status != lineStatus::pendiente && line.status != lineStatus::anulado;
}

void TicketPanel::rebuild() {
    _rebuildQueued = false;
    _empty->setVisible(_lines.isEmpty());
    _scroll->setVisible(!_lines.isEmpty());
    // The callbacks give the key, create a missing row and fill each row. Signals are connected
    // only on creation, and the handlers use the line sent with the signal, so a reused row needs
    // no reconnecting.
    _keyed->update(
        _lines, [](const db::OrderItem& l) { return l.id; },
        [this](const db::OrderItem&) -> QWidget* {
            auto* w = new DividedRow;
            connect(w->row, &TicketLineRow::actionTriggered, this,
                    [this](const db::OrderItem& line, TicketLineRow::Action action) {
                        switch (action) {
                            case TicketLineRow::Action::Remove:
                                detach(_container.read(orderRepositoryProvider).removeItem(line.id));
                                break;
                            case TicketLineRow::Action::Deliver:
                                detach(_container.read(kitchenRepositoryProvider)
                                           .advance(line.orderId, {line.id}, lineStatus::entregado));
                                break;
                            case TicketLineRow::Action::Void:
                                // _voidLine may be empty. The fill callback then offers no void
                                // button, and the long press is turned off as well.
                                if (_voidLine) _voidLine(line);
                                break;
                            case TicketLineRow::Action::None:
                                break;
                        }
                    });
            connect(w->row, &TicketLineRow::longPressed, this, [this](const db::OrderItem& line) {
                if (_voidLine && voidable(line)) _voidLine(line);
            });
            return w;
        },
        [this](QWidget* w, const db::OrderItem& line) {
            TicketLineRow::Action action = TicketLineRow::Action::None;
            // The order of the tests counts: a ready line is usually voidable too, so testing
            // voidable first would replace its deliver button with the void one.
            if (line.status == lineStatus::pendiente) {
                action = TicketLineRow::Action::Remove;
            } else if (line.status == lineStatus::listo) {
                action = TicketLineRow::Action::Deliver;
            } else if (_voidLine && voidable(line)) {
                action = TicketLineRow::Action::Void;
            }
            // The long press is decided apart from the button. A ready line without an invoice
            // shows "Marcar entregado" and can still be voided by holding it, provided _voidLine
            // is set.
            static_cast<DividedRow*>(w)->row->set(line, _modifiers.value(line.id), action,
                                                  _voidLine && voidable(line));
        });

    // The amounts come from the order as stored, not from adding up _lines, and show as zero while
    // there is no order.
    _subtotal->setText(money(_order ? _order->subtotalCents : 0));
    _tax->setText(money(_order ? _order->taxCents : 0));
    _total->setText(money(_order ? _order->totalCents : 0));

    // Counts lines, not quantities: a pending line of 3 coffees and a pending line of 1 cake show
    // as (2).
    int pending = 0;
    for (const auto& l : _lines) {
        if (l.status == lineStatus::pendiente) ++pending;
    }
    _send->setText(pending == 0 ? QStringLiteral("Nada pendiente de enviar")
                                : QStringLiteral("%1 (%2)").arg(_profile.send).arg(pending));
    // Without an order closed is false, so the button then depends only on the pending lines and
    // _sending.
    const bool closed = _order && orderStatus::isClosed(_order->status);
    _send->setEnabled(pending >= 1 && !_sending && !closed);
}

QWidget* TicketPanel::row(const QString& lineId) const {
    // The stored widget is the wrapper with the divider, so the line row inside it is returned, or
    // null for an unknown id. The cast holds because the create callback in rebuild makes only
    // DividedRow.
    auto* w = _keyed->find(lineId);
    return w ? static_cast<DividedRow*>(w)->row : nullptr;
}

int TicketPanel::rowCount() const { return _keyed->size(); }

}  // namespace qv
