/*
 * Draws one reservation and offers the actions that fit its state. setReservation() is the way in
 * and must run before any action, since they work on _reservation and _clock; it fills the texts
 * and the chip each time but rebuilds the buttons only when the reservation changed. The buttons
 * lead to update(), pickTable() or whatsapp(), and the first two end in a detached repository
 * write followed by a sync request. The card does not change its own state after a write: the new
 * one has to arrive through setReservation().
 */
#include "features/host/reservation_card.h"

#include "core/async/detach.h"
#include "core/di/container.h"
#include "core/domain/status_words.h"
#include "core/providers/shell_providers.h"
#include "features/host/chat_link.h"
#include "features/host/table_picker_dialog.h"
#include "features/orders/sync_request.h"
#include "ui/kit/button.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/pill.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"
#include "ui/url_launcher.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qv::hoststand {

ReservationCard::ReservationCard(Container& container, QWidget* parent) : ui::Card(parent), _container(container) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 16, 12);
    column->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);

    auto* block = new ui::Card;
    block->setRadius(14);
    block->setFixedSize(84, 64);
    block->setCustomFill(QBrush(QuenviraColors::header(block)), Qt::white);
    // The fill is a computed brush, not a colour role, so it is computed again when the theme
    // changes.
    ThemeController::onChange(block, [block] { block->setCustomFill(QBrush(QuenviraColors::header(block)), Qt::white); });
    auto* blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(6, 6, 6, 6);
    blockColumn->setSpacing(0);
    _time = new ui::Text({}, TextRole::TitleLarge);
    _time->setWeight(700);
    _time->setColor(Qt::white);
    _time->setAlignment(Qt::AlignCenter);
    _party = new ui::Text({}, TextRole::LabelMedium);
    _party->setColor(Qt::white);
    _party->setAlignment(Qt::AlignCenter);
    blockColumn->addWidget(_time);
    blockColumn->addWidget(_party);
    _timeBlock = block;
    row->addWidget(block, 0, Qt::AlignTop);

    auto* middle = new QVBoxLayout;
    middle->setSpacing(2);
    _name = new ui::Text({}, TextRole::TitleMedium);
    _name->setWordWrap(true);
    _details = new ui::Text({}, TextRole::BodyMedium);
    _details->setColorRole(ColorRole::OnSurfaceVariant);
    _details->setWordWrap(true);
    _notes = new ui::Text({}, TextRole::BodyMedium);
    _notes->setWordWrap(true);
    middle->addWidget(_name);
    middle->addWidget(_details);
    middle->addWidget(_notes);
    row->addLayout(middle, 1);
    _chip = new ui::Pill;
    row->addWidget(_chip, 0, Qt::AlignTop);
    column->addLayout(row);

    _actionsHost = new QWidget;
    _actions = new ui::FlowLayout(_actionsHost, 8, 8);
    _actions->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_actionsHost);
}

// A party due at 19:00 gives 17 at 19:17:30 (1050 / 60). Before the hour the result is zero or
// negative: at 18:58:30, -90 / 60 gives -1. Other states give 0, so a seated party does not read
// as late.
qint64 ReservationCard::lateMinutes(const Reservation& r, const QDateTime& clock) {
    if (r.status != reservationStatus::pendiente && r.status != reservationStatus::confirmada) return 0;
    return r.startsAt.secsTo(clock) / 60;  // truncated toward zero
}

QString ReservationCard::statusLabel(const QString& status) {
    if (status == reservationStatus::pendiente) return QStringLiteral("Pendiente");
    if (status == reservationStatus::confirmada) return QStringLiteral("Confirmada");
    if (status == reservationStatus::sentada) return QStringLiteral("Sentada");
    if (status == reservationStatus::completada) return QStringLiteral("Completada");
    if (status == reservationStatus::cancelada) return QStringLiteral("Cancelada");
    if (status == reservationStatus::noLlego) return QStringLiteral("No llegó");
    return status;  // a word the stand does not know yet is shown as it came
}

QString ReservationCard::hhmm(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("HH:mm")); }

void ReservationCard::setReservation(const Reservation& r, const QDateTime& clock) {
    // Compared before _reservation is overwritten. _built makes the first call build the buttons
    // even if r equals a default Reservation.
    const bool same = _built && r == _reservation;
    _reservation = r;
    _clock = clock;
    _built = true;
    _time->setText(hhmm(r.startsAt));
    _party->setText(QStringLiteral("%1 pers.").arg(r.partySize));
    _name->setText(r.name);
    QStringList details{r.code};
    if (r.occasion) details << *r.occasion;
    if (r.tableName) details << *r.tableName;
    _details->setText(details.join(QStringLiteral(" · ")));
    const bool hasNotes = r.notes && !r.notes->isEmpty();
    _notes->setVisible(hasNotes);
    _notes->setText(hasNotes ? QStringLiteral("\u201C") + *r.notes + QStringLiteral("\u201D") : QString());

    const qint64 late = lateMinutes(r, clock);
    // Lateness shows from 16 full minutes: 15 min 59 s truncates to 15 and keeps the state's
    // label, 16 min gives "Tarde 16 min". Only the text changes; the colours below still follow
    // the state.
    _chip->setText(late > 15 ? QStringLiteral("Tarde %1 min").arg(late) : statusLabel(r.status));
    if (r.status == reservationStatus::sentada) {
        _chip->setColors(ColorRole::TertiaryContainer, ColorRole::OnTertiaryContainer);
    } else if (r.status == reservationStatus::confirmada) {
        _chip->setColors(ColorRole::PrimaryContainer, ColorRole::OnPrimaryContainer);
    } else if (r.status == reservationStatus::pendiente) {
        _chip->setColors(ColorRole::SecondaryContainer, ColorRole::OnSecondaryContainer);
    } else {
        _chip->setColors(ColorRole::SurfaceContainerHighest, ColorRole::OnSurfaceVariant);
    }

    // The clock alone changes only the chip; buttons stay under the finger.
    if (same) return;
    // takeAt() hands over the layout item, which is deleted here, but not the widget. The button
    // goes by deleteLater(), so one whose click is still being handled outlives its handler.
    while (QLayoutItem* item = _actions->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const bool open = r.status == reservationStatus::pendiente || r.status == reservationStatus::confirmada;
    // The old buttons are already taken out here, so a reservation that is neither pending nor
    // confirmed ends with none and a hidden row.
    _actionsHost->setVisible(open);
    if (!open) return;
    auto add = [this](const QString& icon, const QString& label, ui::Button::Variant v, auto action) {
        auto* b = icon.isEmpty() ? new ui::Button(label, v) : new ui::Button(icon, label, v);
        // The actions capture the card, so a click works on the _reservation of that moment, not
        // on a copy from when the button was built.
        connect(b, &QPushButton::clicked, this, action);
        _actions->addWidget(b);
    };
    if (r.status == reservationStatus::pendiente) {
        add(QStringLiteral("check"), QStringLiteral("Confirmar"), ui::Button::Variant::Tonal,
            [this] { update(reservationStatus::confirmada); });
    }
    add(QStringLiteral("bookmark"), r.tableName ? QStringLiteral("Cambiar mesa") : QStringLiteral("Apartar mesa"),
        ui::Button::Variant::Outlined, [this] { pickTable(false); });
    add(QStringLiteral("event_seat"), QStringLiteral("Sentar"), ui::Button::Variant::Filled, [this] { pickTable(true); });
    if (r.phone) add(QStringLiteral("chat"), QStringLiteral("WhatsApp"), ui::Button::Variant::Outlined, [this] { whatsapp(); });
    add(QString(), QStringLiteral("No llegó"), ui::Button::Variant::Text, [this] { update(reservationStatus::noLlego); });
    add(QString(), QStringLiteral("Cancelar"), ui::Button::Variant::Text, [this] { update(reservationStatus::cancelada); });
}

QString ReservationCard::chipText() const { return _chip->text(); }
QString ReservationCard::detailsText() const { return _details->text(); }
// isHidden() tests the label's own flag, not whether it is on screen, so this also works while a
// parent is hidden.
QString ReservationCard::notesText() const { return _notes->isHidden() ? QString() : _notes->text(); }

QStringList ReservationCard::buttonLabels() const {
    QStringList out;
    if (_actionsHost->isHidden()) return out;
    for (int i = 0; i < _actions->count(); ++i) {
        if (auto* b = qobject_cast<ui::Button*>(_actions->itemAt(i)->widget())) out << b->text();
    }
    return out;
}

// Null when no button has that label, which holds for any label once the reservation is closed or
// seated.
ui::Button* ReservationCard::button(const QString& label) const {
    for (int i = 0; i < _actions->count(); ++i) {
        auto* b = qobject_cast<ui::Button*>(_actions->itemAt(i)->widget());
        if (b && b->text() == label) return b;
    }
    return nullptr;
}

void ReservationCard::update(std::optional<QString> status, std::optional<qint64> tableId, std::optional<QString> tableName) {
    // The coroutine gets its own copy of the reservation, so the card may be refilled or destroyed
    // during the write; the container is held by reference and must outlive it. The sync request
    // waits for the write and is not reached if that throws.
    detach([](Container& container, Reservation r, std::optional<QString> status, std::optional<qint64> tableId,
              std::optional<QString> tableName) -> QCoro::Task<void> {
        co_await container.read(benefitsRepositoryProvider).updateReservation(r, status, tableId, tableName);
        requestSync(container);
    }(_container, _reservation, std::move(status), tableId, std::move(tableName)));
}

void ReservationCard::pickTable(bool seat) {
    detach([](ReservationCard* card, bool seat) -> QCoro::Task<void> {
        ui::StillShown shown(card);
        const auto table = co_await TablePickerDialog::pick(card, card->_container, card->_reservation.partySize);
        // The card can go away while the picker is open, so this is tested before the card is
        // touched again.
        if (!table || !shown) co_return;
        // Seating sends state and table in one write; setting a table aside sends no status, only
        // the table.
        card->update(seat ? std::optional<QString>(reservationStatus::sentada) : std::nullopt, table->id, table->name);
    }(this, seat));
}

void ReservationCard::whatsapp() {
    const Reservation& r = _reservation;
    const bool today = r.startsAt.toLocalTime().date() == _clock.toLocalTime().date();
    // A reservation of another day names its date, so the guest is not told "hoy".
    const QString when = today ? QStringLiteral("hoy") : QStringLiteral("el %1").arg(r.startsAt.toLocalTime().toString(QStringLiteral("dd/MM")));
    // All four values go in one arg() call, which fills them in a single pass: a "%2" inside a
    // guest's name stays text instead of taking the party size.
    const QString message = QStringLiteral("Hola %1, te escribimos para confirmar tu reservación de %2 personas %3 a las %4. ¡Te esperamos!")
                                .arg(r.name, QString::number(r.partySize), when, hhmm(r.startsAt));
    _container.read(ui::urlLauncherProvider).open(ChatLink::to(r.phone.value_or(QString()), message));
}

}  // namespace qv::hoststand
