/*
 * Shows a dining table as a card of fixed width with its name, state, ready mark and seats. set
 * fills the card and skips calls that change nothing; label and tone both come from the same shown
 * state, so words and colour agree. It then works out a minimum height that already holds room for
 * the ready mark. A tap emits the table last set, unless it is out of service.
 */
#include "features/orders/table_card.h"

#include "core/domain/status_words.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/text.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace {
using namespace tableStatus;

// The state shown: a free table with a reservation near shows as reserved.
QString shownState(const db::DiningTable& table, const std::optional<QDateTime>& reservation) {
    // Only a free table gives way to the reservation; an occupied one, or one waiting for its
    // bill, keeps its own state.
    return table.status == libre && reservation ? reservada : table.status;
}
}  // namespace

TableCard::TableCard(QWidget* parent) : ui::Card(parent) {
    setFixedWidth(width);
    setMinimumHeight(minHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    _name = new ui::Text(QString(), TextRole::TitleLarge);
    _name->setElided(true);
    _state = new ui::Text(QString(), TextRole::LabelLarge);
    _state->setWordWrap(true);

    _ready = new QWidget;
    auto* readyRow = new QHBoxLayout(_ready);
    readyRow->setContentsMargins(0, 0, 0, 0);
    readyRow->setSpacing(4);
    readyRow->addWidget(new ui::IconView(QStringLiteral("room_service"), 16), 0, Qt::AlignTop);
    auto* readyText = new ui::Text(QStringLiteral("Listo para llevar"), TextRole::LabelMedium);
    readyText->setWeight(700);
    readyText->setWordWrap(true);
    readyRow->addWidget(readyText, 1);

    auto* seatsRow = new QHBoxLayout;
    seatsRow->setSpacing(4);
    seatsRow->addWidget(new ui::IconView(QStringLiteral("chair"), 16));
    _seats = new ui::Text(QString(), TextRole::LabelMedium);
    seatsRow->addWidget(_seats, 1);

    column->addWidget(_name);
    column->addWidget(_state);
    column->addWidget(_ready);
    column->addStretch();
    column->addLayout(seatsRow);
    connect(this, &ui::Card::clicked, this, [this] {
        if (_table.status != fueraServicio) emit tapped(_table);
    });
}

void TableCard::set(const db::DiningTable& table, std::optional<QDateTime> reservation, bool ready) {
    // Every change of the floor rebuilds the map; only the cards that changed are touched.
    if (_shown && table == _table && reservation == _reservation && ready == _readyShown) return;
    // Until this is set, even data equal to the members' initial values has to be drawn.
    _shown = true;
    _reservation = reservation;
    _readyShown = ready;
    _table = table;
    _name->setText(table.name);
    _state->setText(stateLabel(table, reservation));
    _ready->setVisible(ready);
    _seats->setText(QString::number(table.seats));
    const bool usable = table.status != fueraServicio;
    setTone(stateTone(table, reservation));
    setTappable(usable);
    // Set in both directions because the card is reused: a table back in service must lose the
    // grey again.
    _name->setColorRole(usable ? std::nullopt : std::optional(ColorRole::Outline));
    _state->setColorRole(usable ? std::nullopt : std::optional(ColorRole::Outline));
    _seats->setColorRole(usable ? std::nullopt : std::optional(ColorRole::Outline));
    setAccessibleName(table.name + QStringLiteral(", ") + _state->text());
    // Every card is as tall as one with a one-line state and the ready mark: a card that grew when
    // its order got ready would stand taller than its row and push the rows under it away from the
    // waiter's finger. Only content beyond that (a long state and the mark) makes a card grow.
    const QMargins m = layout()->contentsMargins();
    const int inner = width - m.left() - m.right();
    // The layout takes the full width and subtracts its margins itself; inner is for measuring
    // single children.
    const int needed = layout()->totalHeightForWidth(width);
    // The layout leaves a hidden mark out of its height, so the mark and the spacing that comes
    // with it are added here. When the mark is visible, needed already includes them.
    const int readyRoom = ready ? 0 : _ready->heightForWidth(inner) + layout()->spacing();
    const QFontMetrics fm(_state->font());
    const QRect bounds(0, 0, inner, 10000);
    // Measures the wrapped state against a single line in the same font; the difference is the
    // height of the extra lines. The tall bounds leave wrapping to the width alone.
    const int stateBeyondOneLine = std::max(0, fm.boundingRect(bounds, Qt::TextWordWrap, _state->text()).height() -
                                                   fm.boundingRect(bounds, Qt::TextWordWrap, QStringLiteral("X")).height());
    // Say a state line and the mark with its spacing take 20 each. A one-line state needs 100
    // without the mark, so standard is 120, the same as with it. A two-line state without the mark
    // needs 120, and 120 + 20 - 20 is again 120. Two lines with the mark need 140, which then wins
    // over the standard 120.
    const int standard = needed + readyRoom - stateBeyondOneLine;
    setMinimumHeight(std::max({minHeight, standard, needed}));
}

QString TableCard::stateLabel(const db::DiningTable& table, const std::optional<QDateTime>& reservation) {
    const QString state = shownState(table, reservation);
    if (state == libre) return QStringLiteral("Libre");
    if (state == ocupada) return QStringLiteral("Ocupada");
    if (state == esperandoCuenta) return QStringLiteral("Pide la cuenta");
    if (state == reservada) {
        // A table can have the reserved status itself without a reservation being passed in, so
        // there is no time to show.
        if (!reservation) return QStringLiteral("Reservada");
        return QStringLiteral("Reservada ") + reservation->toString(QStringLiteral("HH:mm"));
    }
    if (state == fueraServicio) return QStringLiteral("Fuera de servicio");
    // A status not known here is shown as it is stored, so the card never hides it.
    return state;
}

ui::Card::Tone TableCard::stateTone(const db::DiningTable& table, const std::optional<QDateTime>& reservation) {
    const QString state = shownState(table, reservation);
    if (state == reservada) return Tone::Secondary;
    if (state == ocupada) return Tone::Error;
    if (state == esperandoCuenta) return Tone::Tertiary;
    if (state == fueraServicio) return Tone::Dimmed;
    // Free tables end up here, and so does a status that none of the cases above knows.
    return Tone::Neutral;
}

}  // namespace qv
