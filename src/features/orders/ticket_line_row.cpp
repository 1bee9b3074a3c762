/*
 * Shows one order line and reports what the user asks of it, without changing the line itself. set
 * stores the line and fills the texts, and the buttons and the long press later emit that stored
 * copy, so a row can be reused for newer data without new connections. applyStrike runs last in
 * set and again on a theme change, because both need the colour and the strike put back.
 */
#include "features/orders/ticket_line_row.h"

#include "features/orders/money.h"
#include "features/orders/quantity_label.h"
#include "features/orders/ticket_panel_words.h"
#include "ui/kit/card.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace qv {

TicketLineRow::TicketLineRow(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 4, 10);
    row->setSpacing(8);
    // The texts sit in a widget of their own: held at the top, a widget gets the height its
    // wrapped lines need, where an aligned layout would get only its size hint's.
    auto* textBox = new QWidget;
    auto* texts = new QVBoxLayout(textBox);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    _title = new ui::Text(QString(), TextRole::BodyLarge);
    _title->setWordWrap(true);
    _detail = new ui::Text(QString(), TextRole::BodySmall);
    _detail->setColorRole(ColorRole::OnSurfaceVariant);
    _detail->setWordWrap(true);
    texts->addWidget(_title);
    texts->addWidget(_detail);
    _amount = new ui::Text(QString(), TextRole::BodyLarge);
    _amount->setAlignment(Qt::AlignRight | Qt::AlignTop);
    _remove = new ui::IconButton(QStringLiteral("delete"), QStringLiteral("Quitar"));
    _deliver = new ui::IconButton(QStringLiteral("room_service"), QStringLiteral("Marcar entregado"));
    _void = new ui::IconButton(QStringLiteral("block"), QStringLiteral("Anular"));
    // One 48 px slot holds the action or stays empty, so the amounts line up either way.
    _slot = new QWidget;
    _slot->setFixedWidth(actionSlotWidth);
    auto* slotRow = new QHBoxLayout(_slot);
    slotRow->setContentsMargins(0, 0, 0, 0);
    slotRow->setSpacing(0);
    // The three buttons share the slot's layout; set leaves at most one visible, so they never
    // compete for its width.
    for (QWidget* w : {static_cast<QWidget*>(_remove), static_cast<QWidget*>(_deliver), static_cast<QWidget*>(_void)})
        slotRow->addWidget(w, 0, Qt::AlignHCenter | Qt::AlignTop);
    row->addWidget(textBox, 1, Qt::AlignTop);
    row->addWidget(_amount, 0, Qt::AlignTop);
    row->addWidget(_slot);
    // The handlers read _line at the click, so they send the line from the latest set.
    connect(_remove, &QAbstractButton::clicked, this, [this] { emit actionTriggered(_line, Action::Remove); });
    connect(_deliver, &QAbstractButton::clicked, this, [this] { emit actionTriggered(_line, Action::Deliver); });
    connect(_void, &QAbstractButton::clicked, this, [this] { emit actionTriggered(_line, Action::Void); });
    _press.setSingleShot(true);
    // The flag is tested when the timer fires, not at the press, so a set in between decides
    // whether the press still counts.
    connect(&_press, &QTimer::timeout, this, [this] {
        if (_longPressVoids) emit longPressed(_line);
    });
    ThemeController::onChange(this, [this] { applyStrike(); });
}

void TicketLineRow::set(const db::OrderItem& line, const QList<db::OrderItemModifier>& modifiers, Action action,
                        bool longPressVoids) {
    // _shown lets the first call through even when its arguments equal the members' defaults;
    // otherwise the row would keep its empty texts and all three buttons.
    if (_shown && line == _line && modifiers == _modifiers && action == _action && longPressVoids == _longPressVoids)
        return;  // unchanged: no relayout
    _shown = true;
    _modifiers = modifiers;
    _line = line;
    _action = action;
    _longPressVoids = longPressVoids;
    _title->setText(quantityLabel(line.quantity) + QStringLiteral(" × ") + line.productName);
    // One entry per text line: options first, then the note in quotes, then the state. An option
    // "Leche" with the note "tibio" and no state label gives two lines, "+ Leche" and “tibio”.
    // With no entries the label is hidden and takes no height.
    QStringList details;
    for (const auto& m : modifiers) details << QStringLiteral("+ ") + m.name;
    if (line.notes && !line.notes->isEmpty()) details << QStringLiteral("“") + *line.notes + QStringLiteral("”");
    const QString state = ticketStatusLabel(line.status);
    if (!state.isEmpty()) details << state;
    _detail->setText(details.join(QLatin1Char('\n')));
    _detail->setVisible(!details.isEmpty());
    _amount->setText(money(line.totalCents));
    _remove->setVisible(action == Action::Remove);
    _deliver->setVisible(action == Action::Deliver);
    _void->setVisible(action == Action::Void);
    applyStrike();
}

// The colour has to come first, since setting it resets the font and would wipe a strike set
// earlier. A line that is not voided goes through the same steps, which removes the strike from a
// reused row.
void TicketLineRow::applyStrike() {
    const bool voided = _line.status == lineStatus::anulado;
    for (ui::Text* t : {_title, _amount}) {
        t->setColorRole(voided ? std::optional(ColorRole::Outline) : std::nullopt);  // resets the font
        QFont f = t->font();
        f.setStrikeOut(voided);
        t->setFont(f);
    }
}

ui::IconButton* TicketLineRow::actionButton() const {
    switch (_action) {
        case Action::Remove: return _remove;
        case Action::Deliver: return _deliver;
        case Action::Void: return _void;
        case Action::None: return nullptr;
    }
    return nullptr;
}

// A left press starts the single-shot timer and a release stops it, so only a press held for the
// whole interval reaches the timeout.
void TicketLineRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) _press.start(ui::Card::longPressInterval());
    QWidget::mousePressEvent(event);
}

void TicketLineRow::mouseReleaseEvent(QMouseEvent* event) {
    _press.stop();
    QWidget::mouseReleaseEvent(event);
}

}  // namespace qv
