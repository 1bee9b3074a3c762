/*
 * Lets a customer choose party size, day, free time and contact details, then sends the
 * reservation. Each choice goes through a setter that changes the state and redraws what depends
 * on it; a new party size or day also runs loadSlots, whose answer refills the times and can drop
 * the chosen one. submit checks the fields and calls the API, then swaps this screen for the done
 * screen, or shows the message and reloads the times. The _show methods draw from the members, so
 * a change of state has to be followed by those that display it.
 */
#include "features/customer/reservation_screen.h"

#include "core/async/detach.h"
#include "core/customer/customer_date_labels.h"
#include "core/customer/customer_time.h"
#include "core/data/remote/api_exception.h"
#include "core/providers/customer_providers.h"
#include "features/customer/friendly_empty.h"
#include "features/customer/gradient_header.h"
#include "features/customer/month_calendar.h"
#include "features/customer/reservation_done_screen.h"
#include "ui/kit/button.h"
#include "ui/kit/card.h"
#include "ui/kit/chip.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/navigator.h"
#include "ui/kit/spinner.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QResizeEvent>

namespace qv::customer {
namespace {

// Counted from today: a screen opened on 1 March hands the calendar 30 April as its last day.
constexpr int kDaysAhead = 60;

// A card with an icon in the primary colour and a title, an optional element at the end of the
// title row, and its content below.
ui::Card* panel(const QString& icon, ui::Text* title, QWidget* content, QWidget* trailing = nullptr) {
    // The card becomes the parent of the title, content and trailing widget once they are in its
    // layout, so callers pass them without one.
    auto* card = new ui::Card;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(12);
    auto* row = new QHBoxLayout;
    auto* view = new ui::IconView(icon, 22);
    view->setColorRole(ColorRole::Primary);
    row->addWidget(view);
    title->setWeight(700);
    row->addWidget(title, 1);
    if (trailing) row->addWidget(trailing);
    column->addLayout(row);
    column->addWidget(content);
    return card;
}

// Empties the host so that a new layout can be set: Qt refuses a second one while the first
// exists. Deleting a layout leaves its widgets alive, so they are removed separately. On the first
// call there is no layout, and deleting null does nothing.
QWidget* clearLayoutOf(QWidget* host) {
    delete host->layout();
    for (QWidget* w : host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        w->hide();
        // Deferred because a chip's own click leads here through chooseTime; deleting at once
        // would destroy the sender during its signal. Hiding first keeps the old widgets out of
        // sight until then.
        w->deleteLater();
    }
    return host;
}

}  // namespace

ReservationScreen::ReservationScreen(Container& container, CustomerConfig config, int maxParty, QWidget* parent)
    : ui::Page(QStringLiteral("Reservar mesa"), parent), _container(container), _config(std::move(config)) {
    // Read once and kept, so the calendar's range and the day on the submit button rest on the
    // same date however long the screen stays open.
    _today = dateOnly(container.read(customerClockProvider)()).date();
    _day = _today;
    // A limit of zero or less falls back to 12. The party starts at 2, or at 1 where the limit is
    // 1.
    _maxParty = maxParty > 0 ? maxParty : 12;
    _party = std::min(2, _maxParty);

    auto* content = new QWidget;
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(16, 16, 16, 24);
    outer->setSpacing(16);
    auto* host = new QWidget;
    host->setMaximumWidth(1080);
    auto* hostColumn = new QVBoxLayout(host);
    hostColumn->setContentsMargins(0, 0, 0, 0);
    hostColumn->setSpacing(16);
    hostColumn->addWidget(new GradientHeader(QStringLiteral("Reserva tu mesa"),
                                             QStringLiteral("Elige cuántos son, el día y la hora. Te guardamos la mesa sin costo."),
                                             QStringLiteral("event_seat")));
    _panels = new QBoxLayout(QBoxLayout::TopToBottom);
    _panels->setSpacing(16);
    auto* left = new QVBoxLayout;
    left->setSpacing(16);
    auto* right = new QVBoxLayout;
    right->setSpacing(16);
    _panels->addLayout(left, 1);
    _panels->addLayout(right, 1);
    hostColumn->addLayout(_panels);
    // Centred between stretches, not by alignment: the column is then asked its height for the
    // width it really gets, so rows of chips that wrap are counted.
    auto* centre = new QHBoxLayout;
    centre->addStretch();
    centre->addWidget(host, 1, Qt::AlignTop);
    centre->addStretch();
    outer->addLayout(centre);
    outer->addStretch();

    // Party.
    auto* partyBox = new QWidget;
    auto* partyRow = new QHBoxLayout(partyBox);
    _minus = new ui::IconButton(QStringLiteral("remove"), QStringLiteral("Una persona menos"));
    _plus = new ui::IconButton(QStringLiteral("add"), QStringLiteral("Una persona más"));
    auto* number = new QVBoxLayout;
    _partyNumber = new ui::Text(QString(), TextRole::DisplaySmall);
    _partyNumber->setColorRole(ColorRole::Primary);
    _partyNumber->setAlignment(Qt::AlignCenter);
    _partyWord = new ui::Text(QString(), TextRole::BodyMedium);
    _partyWord->setAlignment(Qt::AlignCenter);
    number->addWidget(_partyNumber);
    number->addWidget(_partyWord);
    partyRow->addWidget(_minus);
    partyRow->addLayout(number, 1);
    partyRow->addWidget(_plus);
    connect(_minus, &QToolButton::clicked, this, [this] { setParty(_party - 1); });
    connect(_plus, &QToolButton::clicked, this, [this] { setParty(_party + 1); });
    left->addWidget(panel(QStringLiteral("group"), new ui::Text(QStringLiteral("¿Cuántas personas?"), TextRole::TitleMedium), partyBox));

    // Day.
    _calendar = new MonthCalendar(_today, _today.addDays(kDaysAhead));
    connect(_calendar, &MonthCalendar::dayChosen, this, [this](QDate d) { setDay(d); });
    _dayLabel = new ui::Text(QString(), TextRole::TitleSmall);
    _dayLabel->setColorRole(ColorRole::Primary);
    left->addWidget(panel(QStringLiteral("calendar_month"), new ui::Text(QStringLiteral("¿Qué día?"), TextRole::TitleMedium),
                          _calendar, _dayLabel));
    left->addStretch();

    // Free times.
    _slotsHost = new QWidget;
    _slotsTitle = new ui::Text(QString(), TextRole::TitleMedium);
    right->addWidget(panel(QStringLiteral("schedule"), _slotsTitle, _slotsHost));

    // Details.
    auto* form = new QWidget;
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(12);
    _name = new ui::TextField(QStringLiteral("Nombre"));
    _name->setMaxLength(80, false);
    _phone = new ui::TextField(QStringLiteral("Teléfono"));
    _phone->setHint(QStringLiteral("+504 9999-0000"));
    _phone->setInputKind(ui::TextField::InputKind::Phone);
    _phone->setMaxLength(30, false);
    _email = new ui::TextField(QStringLiteral("Correo (opcional)"));
    _email->setInputKind(ui::TextField::InputKind::Email);
    _email->setMaxLength(120, false);
    formColumn->addWidget(_name);
    formColumn->addWidget(_phone);
    formColumn->addWidget(_email);
    formColumn->addWidget(new ui::Text(QStringLiteral("¿Celebran algo? (opcional)"), TextRole::LabelLarge));
    auto* occasions = new QWidget;
    auto* flow = new ui::FlowLayout(occasions, 8, 8);
    const QList<std::pair<QString, QString>> kinds = {
        {QStringLiteral("Cumpleaños"), QStringLiteral("cake")},        {QStringLiteral("Aniversario"), QStringLiteral("favorite")},
        {QStringLiteral("Negocios"), QStringLiteral("work")},          {QStringLiteral("Cita"), QStringLiteral("wine_bar")},
        {QStringLiteral("Celebración"), QStringLiteral("celebration")}, {QStringLiteral("Reunión familiar"), QStringLiteral("family_restroom")},
    };
    for (const auto& kind : kinds) {
        // The label is at once the chip's text, the value kept in _occasion and what the request
        // carries, so rewording it changes all three.
        const QString label = kind.first;
        auto* chip = new ui::Chip(label, ui::Chip::Kind::Choice);
        chip->setIconName(kind.second);
        connect(chip, &ui::Chip::clicked, this, [this, label] { chooseOccasion(label); });
        flow->addWidget(chip);
        _occasionChips.append(chip);
    }
    formColumn->addWidget(occasions);
    _notes = new QPlainTextEdit;
    _notes->setPlaceholderText(QStringLiteral("Silla para bebé, mesa en terraza, alergias…"));
    _notes->setAccessibleName(QStringLiteral("Notas (opcional)"));
    _notes->setFixedHeight(_notes->fontMetrics().lineSpacing() * 3 + 24);
    connect(_notes, &QPlainTextEdit::textChanged, this, [this] {
        // Counted in UTF-16 units: a paste of 300 is cut to the first 255. The blocker silences
        // the textChanged this replacement would emit, and the cursor is moved because
        // setPlainText puts it back at the start.
        if (_notes->toPlainText().size() > 255) {
            QSignalBlocker block(_notes);
            _notes->setPlainText(_notes->toPlainText().left(255));
            _notes->moveCursor(QTextCursor::End);
        }
    });
    formColumn->addWidget(new ui::Text(QStringLiteral("Notas (opcional)"), TextRole::LabelMedium));
    formColumn->addWidget(_notes);
    _formErrorLabel = new ui::Text(QString(), TextRole::BodyMedium);
    _formErrorLabel->setColorRole(ColorRole::Error);
    _formErrorLabel->setWordWrap(true);
    formColumn->addWidget(_formErrorLabel);
    _submit = new ui::Button(QStringLiteral("check"), QString(), ui::Button::Variant::Filled);
    _submit->setMinimumHeight(56);
    connect(_submit, &QPushButton::clicked, this, [this] { detach(submit()); });
    formColumn->addWidget(_submit);
    right->addWidget(panel(QStringLiteral("person"), new ui::Text(QStringLiteral("Tus datos"), TextRole::TitleMedium), form));
    right->addStretch();
    setScrollBody(content);

    // Fills only empty fields, so a profile that arrives later does not overwrite what the
    // customer typed. Two checks are needed: there may be no value yet, or a value without a
    // profile.
    container.watch(customerAccountProvider, this, [this](const AsyncValue<std::optional<CustomerProfile>>& v) {
        const auto* profile = v.valueOrNull();
        if (!profile || !*profile) return;
        if (_name->text().isEmpty()) _name->setText((*profile)->name);
        if (_phone->text().isEmpty()) _phone->setText((*profile)->phone);
    });
    // _showForm gives the submit button its text, which was created empty. loadSlots comes last
    // because it draws into the widgets built above; it runs at once up to its first wait, so the
    // spinner is there from the start.
    _showParty();
    _showForm();
    detach(loadSlots());
}

void ReservationScreen::resizeEvent(QResizeEvent* event) {
    ui::Page::resizeEvent(event);
    // At 900 wide the columns stand side by side within 1080; at 700 they stack within 560. The
    // first resize thus replaces the width set in the constructor.
    _panels->setDirection(event->size().width() >= 840 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (auto* host = _panels->parentWidget()) host->setMaximumWidth(event->size().width() >= 840 ? 1080 : 560);
}

QStringList ReservationScreen::slotLabels() const {
    QStringList out;
    for (auto* chip : _slotsHost->findChildren<ui::Chip*>()) {
        if (!chip->isHidden() || !chip->testAttribute(Qt::WA_WState_ExplicitShowHide)) out << chip->text();
    }
    return out;
}

QString ReservationScreen::slotsTitle() const { return _slotsTitle->text(); }

void ReservationScreen::_showParty() {
    _partyNumber->setText(QString::number(_party));
    _partyWord->setText(_party == 1 ? QStringLiteral("persona") : QStringLiteral("personas"));
    _minus->setEnabled(_party >= 2);
    _plus->setEnabled(_party < _maxParty);
}

void ReservationScreen::_showSlots() {
    _slotsTitle->setText(QStringLiteral("Horas libres · %1").arg(longDate(_day)));
    _dayLabel->setText(shortDay(QDateTime(_day, QTime(0, 0)), _container.read(customerClockProvider)()));
    auto* host = clearLayoutOf(_slotsHost);
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    // The order of the branches matters. Both members empty means loading. An API failure leaves
    // an empty list plus an error, so the error is tested before the empty list, or it would read
    // as a fully booked day. Past these two branches _slots holds a value, which the later
    // dereferences rely on.
    if (!_slots && !_slotsError) {
        column->addWidget(new ui::Spinner, 0, Qt::AlignCenter);
    } else if (_slotsError) {
        auto* retry = new ui::Button(QStringLiteral("Reintentar"), ui::Button::Variant::Outlined);
        connect(retry, &QPushButton::clicked, this, [this] { detach(loadSlots()); });
        column->addWidget(new FriendlyEmpty(QStringLiteral("wifi_off"), QStringLiteral("No pudimos ver las horas libres"),
                                            *_slotsError, retry));
    } else if (!_accepts) {
        column->addWidget(new FriendlyEmpty(QStringLiteral("event_busy"), QStringLiteral("Por ahora no estamos tomando reservaciones"),
                                            QStringLiteral("Llámanos o visítanos; con gusto te buscamos mesa.")));
    } else if (_slots->isEmpty()) {
        column->addWidget(new FriendlyEmpty(
            QStringLiteral("event_busy"), QStringLiteral("Ese día ya no nos quedan mesas"),
            _party <= 6 ? QStringLiteral("Prueba con otro día; seguro encontramos lugar.")
                        : QStringLiteral("Prueba otro día, o escríbenos: para grupos grandes buscamos cómo acomodarlos.")));
    } else {
        auto* chips = new QWidget;
        auto* flow = new ui::FlowLayout(chips, 8, 8);
        for (const QString& time : *_slots) {
            auto* chip = new ui::Chip(hourLabel(time), ui::Chip::Kind::Choice);
            // The chip shows a formatted hour, but comparison and click use the server's own
            // string, which the request also carries. Without a chosen time the empty optional
            // matches no chip.
            chip->setSelected(_time == time);
            connect(chip, &ui::Chip::clicked, this, [this, time] { chooseTime(time); });
            flow->addWidget(chip);
        }
        column->addWidget(chips);
    }
}

void ReservationScreen::_showForm() {
    for (auto* chip : _occasionChips) chip->setSelected(_occasion == chip->text());
    _formErrorLabel->setText(_formError.value_or(QString()));
    _formErrorLabel->setVisible(_formError.has_value());
    // Stays enabled without a chosen time, so that pressing it lets submit say what is missing.
    _submit->setEnabled(!_submitting && _accepts);
    if (_submitting) {
        _submit->setText(QStringLiteral("Reservando…"));
    } else if (!_time) {
        _submit->setText(QStringLiteral("Confirmar reservación"));
    } else {
        _submit->setText(QStringLiteral("Reservar · %1 %2")
                             .arg(shortDay(QDateTime(_day, QTime(0, 0)), QDateTime(_today, QTime(0, 0))), hourLabel(*_time)));
    }
}

void ReservationScreen::setParty(int party) {
    // With a limit of 12, both 0 and 13 are ignored, and repeating the current size sends no
    // request. The chosen time is kept here; loadSlots clears it if the new size no longer has it.
    if (party < 1 || party > _maxParty || party == _party) return;
    _party = party;
    _showParty();
    detach(loadSlots());
}

void ReservationScreen::setDay(QDate day) {
    _day = day;
    // A time belongs to its day, so it is dropped at once, and _showForm takes it off the button
    // before the request starts.
    _time.reset();
    _calendar->setChosen(day);
    _showForm();
    detach(loadSlots());
}

void ReservationScreen::chooseTime(const QString& time) {
    _time = time;
    _showSlots();
    _showForm();
}

void ReservationScreen::chooseOccasion(const QString& occasion) {
    // A second click on the same chip takes the choice back, as the occasion is optional.
    if (_occasion == occasion) {
        _occasion.reset();
    } else {
        _occasion = occasion;
    }
    _showForm();
}

QCoro::Task<void> ReservationScreen::loadSlots() {
    // Numbered before the wait so that a late answer can tell it is stale: if a party of 2 is
    // request 5 and a party of 3 is request 6, the answer to 5 finds _requests at 6 and leaves the
    // state alone.
    const quint64 number = ++_requests;
    _slots.reset();
    _slotsError.reset();
    _showSlots();
    // Lives in the coroutine's own frame, and is tested after the wait before _requests is read,
    // since a member can be read only while the screen exists.
    ui::StillShown shown(this);
    CustomerApi& api = _container.read(customerApiProvider);
    std::exception_ptr unexpected;
    try {
        const ReservationAvailability a = co_await api.reservationAvailability(_config.branchCode, ymd(_day), _party);
        // An older answer never overwrites a newer one.
        if (!shown || number != _requests) co_return;
        _slots = a.timeSlots;
        _accepts = a.acceptsReservations;
        // A limit of zero or less keeps the current one. Below, a chosen 19:00 survives only if
        // the new list holds that same string.
        if (a.maxParty > 0) _maxParty = static_cast<int>(a.maxParty);
        if (_time && !a.timeSlots.contains(*_time)) _time.reset();
    } catch (const ApiException& e) {
        if (!shown || number != _requests) co_return;
        _slots = QList<QString>();
        _slotsError = e.message();
    } catch (...) {
        // Not ours to handle, but the spinner must not stay.
        if (!shown || number != _requests) co_return;
        _slots = QList<QString>();
        unexpected = std::current_exception();
    }
    // Success and failure both come through here. The answer can change the limit, the list, the
    // chosen time and the button, so all three redraw, and the rethrow waits until the display is
    // settled.
    _showParty();
    _showSlots();
    _showForm();
    if (unexpected) std::rethrow_exception(unexpected);
}

QCoro::Task<void> ReservationScreen::submit() {
    // Stops a second click from booking twice. The flag is cleared after a failure but stays set
    // after a success, when this screen is left.
    if (_submitting) co_return;
    const QString name = _name->text().trimmed();
    const QString phone = _phone->text().trimmed();
    const QString email = _email->text().trimmed();
    int digits = 0;
    // Only digits count, not spaces, plus or dashes: the hint +504 9999-0000 has 11, while
    // 9999-000 has 7 and is refused.
    for (const QChar c : phone) digits += c.isDigit() ? 1 : 0;
    static const QRegularExpression mail(QStringLiteral("^\\S+@\\S+\\.\\S+$"));
    // The first failing check decides the single message shown. Once all pass, _time holds a
    // value, and nothing waits between here and its use in the request.
    if (!_time) {
        _formError = QStringLiteral("Elige una hora para tu reservación.");
    } else if (name.isEmpty()) {
        _formError = QStringLiteral("Escribe a nombre de quién reservamos.");
    } else if (digits < 8) {
        _formError = QStringLiteral("Escribe un teléfono de al menos 8 dígitos.");
    } else if (!email.isEmpty() && !mail.match(email).hasMatch()) {
        _formError = QStringLiteral("Revisa el correo; parece incompleto.");
    } else {
        _formError.reset();
    }
    if (_formError) {
        _showForm();
        co_return;
    }
    _submitting = true;
    _showForm();
    ui::StillShown shown(this);
    // What is needed after the wait is taken now, because the screen may be gone by then:
    // container, phone and occasion as locals, and the navigator in a QPointer, which turns null
    // if it is destroyed.
    QPointer<ui::Navigator> navigator = ui::Navigator::of(this);
    Container& container = _container;
    ReservationRequest request;
    request.branchCode = _config.branchCode;
    request.name = name;
    request.phone = phone;
    request.partySize = _party;
    request.date = ymd(_day);
    request.time = *_time;
    if (!email.isEmpty()) request.email = email;
    request.occasion = _occasion;
    if (!_notes->toPlainText().trimmed().isEmpty()) request.notes = _notes->toPlainText().trimmed();
    const std::optional<QString> occasion = _occasion;
    CustomerApi& api = container.read(customerApiProvider);
    bool failed = false;
    std::exception_ptr unexpected;
    try {
        CustomerReservation made = co_await api.reserve(request);
        // Done before the check on the screen and through the local reference, so the reservations
        // are refreshed even if the customer has left meanwhile.
        container.invalidate(customerReservationsProvider);
        if (navigator && shown) {
            // Popped before the push, so the done screen takes this one's place instead of lying
            // on top of it.
            navigator->pop(this, QVariant());
            detach(navigator->push(new ReservationDoneScreen(container, made, phone, occasion)));
        }
        co_return;
    } catch (const ApiException& e) {
        if (shown) _formError = e.message();
        // C++ does not allow co_await inside a catch handler, so the failure is only noted here
        // and the times are reloaded below.
        failed = true;
    } catch (...) {
        // Not ours to handle, but the screen must not stay busy.
        unexpected = std::current_exception();
    }
    if (!shown) co_return;
    // The reload leaves _formError alone, so the API's message stays visible while the new times
    // come in.
    _submitting = false;
    _showForm();
    // The time may have been taken meanwhile.
    if (failed) co_await loadSlots();
    if (unexpected) std::rethrow_exception(unexpected);
}

}  // namespace qv::customer
