/*
 * Shows one user's clock state and lets them clock in or out. The constructor builds the widgets
 * and watches three providers: the open shift, the recent shifts and the ticker. Their callbacks
 * store what arrives in _open, _recent and _tick and call refresh, which redraws the state line,
 * the button and the list. A press runs toggle, which writes through the repository and shows a
 * message but leaves _open alone; the new state comes back through the open shift stream.
 */
#include "features/staff/time_clock_screen.h"

#include "core/async/detach.h"
#include "core/data/repositories/time_clock_exception.h"
#include "core/di/container.h"
#include "features/orders/sync_request.h"
#include "features/staff/time_clock_providers.h"
#include "ui/kit/button.h"
#include "ui/kit/list_tile.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/state_view.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace qv {

namespace {

// Negative spans count as zero. The ticker's time can lag behind a fresh mark: a shift started at
// 08:00:20 measured against a tick of 08:00:00 gives -20 s, which is shown as no time worked.
QString worked(const QDateTime& from, const QDateTime& to) {
    const qint64 ms = std::max<qint64>(0, from.msecsTo(to));
    return TimeClockRepository::formatDuration(std::chrono::milliseconds(ms));
}

// Does nothing when the screen has no message bar. Otherwise the current message is hidden before
// the new text is shown.
void notify(QWidget* screen, const QString& text) {
    if (auto* bar = ui::MessageBar::of(screen)) {
        bar->hideMessage();
        bar->showText(text);
    }
}

}  // namespace

QString TimeClockScreen::hour(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("HH:mm")); }

QString TimeClockScreen::day(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("dd/MM")); }

TimeClockScreen::TimeClockScreen(Container& container, Session session, QWidget* parent)
    : ui::Page(QStringLiteral("Entrada y salida"), parent), _container(container), _session(std::move(session)) {
    _state = new ui::StateView;
    auto* content = new QWidget;
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* columnHost = new QWidget;
    columnHost->setMaximumWidth(560);
    columnHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(columnHost);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* centring = new QHBoxLayout;
    centring->addStretch(1);
    // With stretch 1000 against 1 on each side, the column takes nearly the whole width until it
    // reaches its 560 maximum; the rest then goes to the two side stretches, which keeps it
    // centred.
    centring->addWidget(columnHost, 1000);
    centring->addStretch(1);
    outer->addLayout(centring);
    outer->addStretch();

    auto* name = new ui::Text(_session.displayName, TextRole::HeadlineMedium);
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    column->addWidget(name);
    _stateLine = new ui::Text({}, TextRole::TitleMedium);
    _stateLine->setAlignment(Qt::AlignCenter);
    _stateLine->setWordWrap(true);
    column->addWidget(_stateLine);

    _button = new ui::Button(QStringLiteral("login"), QStringLiteral("Marcar entrada"), ui::Button::Variant::Filled);
    _button->setFixedHeight(72);
    _button->setMaximumWidth(360);
    _button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(0);
    buttonRow->addWidget(_button, 1);
    buttonRow->addStretch(0);
    column->addLayout(buttonRow);
    // _open is read at the moment of the click, so the press follows the latest state received
    // rather than the one at construction.
    connect(_button, &QPushButton::clicked, this, [this] { toggle(_open.has_value()); });

    auto* note = new ui::Text(
        QStringLiteral("Funciona sin internet: la hora queda guardada y se envía al volver la conexión."),
        TextRole::BodySmall);
    note->setColorRole(ColorRole::OnSurfaceVariant);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    column->addWidget(note);

    _recentHeading = new ui::Text(QStringLiteral("Turnos recientes"), TextRole::TitleMedium);
    column->addSpacing(8);
    column->addWidget(_recentHeading);
    _recentList = new QVBoxLayout;
    _recentList->setSpacing(0);
    column->addLayout(_recentList);

    _state->setContent(content);
    setScrollBody(_state);
    // The button's colours are written into its style sheet as fixed values, so a theme change has
    // to rebuild it through refresh.
    ThemeController::onChange(this, [this] { refresh(); });

    const qint64 userId = _session.userId.value_or(0);
    container.watch(openTimeEntryProvider(userId), this, [this](const AsyncValue<std::optional<db::TimeEntry>>& v) {
        // Two levels of "nothing" meet here: a null pointer means no value has arrived, while a
        // pointer to an empty optional means the user has no open shift. An error that still
        // carries a value falls through and keeps the content on screen.
        if (v.hasError() && !v.valueOrNull()) {
            _state->showError(QStringLiteral("No se pudo leer el reloj: ") + v.errorText());
            return;
        }
        if (!v.valueOrNull()) {
            _state->showLoading();
            return;
        }
        _open = *v.valueOrNull();
        _state->showContent();
        refresh();
    });
    container.watch(recentTimeEntriesProvider(userId), this, [this](const AsyncValue<QList<db::TimeEntry>>& v) {
        // A failed or pending read leaves an empty list, which hides the heading in refresh. It
        // doesn't block the clock button, unlike a failed read of the open shift.
        _recent = v.hasError() || !v.valueOrNull() ? QList<db::TimeEntry>{} : *v.valueOrNull();
        refresh();
    });
    container.watch(timeClockTickProvider, this, [this](const AsyncValue<QDateTime>& v) {
        if (const QDateTime* t = v.valueOrNull()) {
            _tick = *t;
            refresh();
        }
    });
}

void TimeClockScreen::refresh() {
    // Until the first tick arrives the system time is used; after that, the last tick.
    const QDateTime now = _tick.value_or(QDateTime::currentDateTime());
    if (_open) {
        _stateLine->setText(QStringLiteral("Trabajando desde las %1 · %2").arg(hour(_open->clockInAt), worked(_open->clockInAt, now)));
    } else {
        _stateLine->setText(QStringLiteral("No has marcado entrada"));
    }
    const auto& theme = ThemeController::current();
    const QColor bg = _open ? theme.colors.error : theme.colors.primary;
    const QColor fg = _open ? theme.colors.onError : theme.colors.onPrimary;
    _button->setText(_open ? QStringLiteral("Marcar salida") : QStringLiteral("Marcar entrada"));
    _button->setIconName(_open ? QStringLiteral("logout") : QStringLiteral("login"));
    QFont f = theme.text.titleLarge.font(_button->font());
    _button->setFont(f);
    // The first arg call fills %1 and %2 together, the next two fill %3 and %4, and the last fills
    // %5 and %6. HexArgb names look like "#ffrrggbb", so replacing two characters at index 1 swaps
    // only the alpha: "1f" is 31 of 255, about 12 %, for the disabled background, and "61" is 97
    // of 255, about 38 %, for its text.
    _button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px; "
                                          "font-size: %4px; padding: 0 24px; min-height: 72px; max-height: 72px; }"
                                          "QPushButton:disabled { background: %5; color: %6; }")
                               .arg(bg.name(), fg.name())
                               .arg(theme.buttons.radius)
                               .arg(theme.text.titleLarge.size)
                               .arg(theme.colors.onSurface.name(QColor::HexArgb).replace(1, 2, QStringLiteral("1f")),
                                    theme.colors.onSurface.name(QColor::HexArgb).replace(1, 2, QStringLiteral("61"))));

    // takeAt hands over the layout item, so it is deleted here, while its widget goes later
    // through the event loop. The old rows have already left the layout, so recentRows doesn't
    // count them.
    while (QLayoutItem* item = _recentList->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    _recentHeading->setVisible(!_recent.isEmpty());
    for (const auto& e : _recent) {
        if (!e.clockOutAt) continue;
        auto* row = new ui::ListTile(day(e.clockInAt) + QStringLiteral(" · ") + hour(e.clockInAt) + QStringLiteral(" a ") +
                                     hour(*e.clockOutAt));
        auto* total = new ui::Text(worked(e.clockInAt, *e.clockOutAt), TextRole::TitleSmall);
        row->setTrailing(total);
        _recentList->addWidget(row);
    }
}

// Reads the rows back from the widgets in the layout, not from _recent, so it returns what was
// last drawn. A tile whose trailing widget isn't a text gives an empty worked time.
QList<std::pair<QString, QString>> TimeClockScreen::recentRows() const {
    QList<std::pair<QString, QString>> rows;
    for (int i = 0; i < _recentList->count(); ++i) {
        auto* tile = qobject_cast<ui::ListTile*>(_recentList->itemAt(i)->widget());
        if (!tile) continue;
        auto* total = qobject_cast<ui::Text*>(tile->trailing());
        rows.append({tile->titleLabel()->text(), total ? total->text() : QString()});
    }
    return rows;
}

void TimeClockScreen::toggle(bool open) {
    // One call at a time: a double press must not open a new shift right after a clock-out.
    _button->setEnabled(false);
    // The lambda captures nothing and takes its data as parameters: these are copied into the
    // coroutine frame, whereas captures would be gone with the temporary lambda after the first
    // suspension.
    detach([](TimeClockScreen* screen, bool open) -> QCoro::Task<void> {
        // The screen may disappear while the repository call is pending. The session is copied and
        // the container reference taken beforehand, and the widgets are touched later only if
        // shown still holds.
        ui::StillShown shown(screen);
        Container& container = screen->_container;
        const Session session = screen->_session;
        const qint64 userId = session.userId.value_or(0);
        QString text;
        std::optional<QString> refusal;
        std::exception_ptr failure;
        try {
            auto& repo = container.read(timeClockRepositoryProvider);
            if (open) {
                const auto duration = co_await repo.clockOut(userId);
                text = QStringLiteral("Salida marcada. Trabajaste %1.").arg(TimeClockRepository::formatDuration(duration));
            } else {
                co_await repo.clockIn(userId);
                text = QStringLiteral("Entrada marcada. ¡Buen turno!");
            }
        } catch (const TimeClockException& e) {
            // A refusal from the repository has a message meant for the user. Other exceptions are
            // kept in failure and passed on at the end.
            refusal = e.message;
        } catch (...) {
            failure = std::current_exception();
        }
        // Doesn't depend on the screen still being shown: the mark is already stored, so a sync is
        // requested even if the user has left.
        if (!failure && !refusal && session.isConnected()) requestSync(container);
        if (shown) {
            screen->_button->setEnabled(true);
            if (refusal) {
                notify(screen, *refusal);
            } else if (!failure) {
                notify(screen, text);
            }
        }
        // Rethrown last, so the button is enabled again before the exception leaves the coroutine.
        if (failure) std::rethrow_exception(failure);
    }(this, open));
}

}  // namespace qv
