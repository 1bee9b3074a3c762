/*
 * Collects a PIN from on-screen keys or the keyboard and exchanges it for a session through the
 * authentication repository. Both kinds of input end in press(), erase() and submit(), which
 * change the PIN, the error and the busy flag and then call refresh() to redraw from them. While a
 * login is awaited the busy flag makes all three ignore input. A successful login goes to the
 * session provider, whose listeners decide what comes next.
 */
#include "features/start/pin_pad.h"

#include "core/async/detach.h"
#include "core/data/remote/api_exception.h"
#include "core/di/container.h"
#include "core/providers/shell_providers.h"
#include "core/security/secure_store_error.h"
#include "ui/kit/button.h"
#include "ui/kit/spinner.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qv::features {

using ui::Button;
using ui::Text;

// The configuration is used only to write the terminal line and is not kept, so a changed terminal
// needs a new pad.
PinPad::PinPad(Container& container, TerminalConfig config, std::function<void()> onChangeTerminal, QWidget* parent)
    : QWidget(parent), _container(container) {
    // The pad itself must hold the focus for keyPressEvent() to receive typed digits.
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    _terminalLine = new Text(QStringLiteral("Terminal ") + config.terminalCode + QStringLiteral(" · sucursal ") +
                                 config.branchCode,
                             TextRole::BodyMedium);
    _terminalLine->setColorRole(ColorRole::OnSurfaceVariant);
    _terminalLine->setAlignment(Qt::AlignCenter);
    column->addWidget(_terminalLine);

    auto* prompt = new Text(QStringLiteral("Ingresa tu PIN"), TextRole::TitleMedium);
    prompt->setAlignment(Qt::AlignCenter);
    column->addWidget(prompt);

    _display = new Text({}, TextRole::HeadlineMedium);
    _display->setAlignment(Qt::AlignCenter);
    QFont wide = _display->font();
    wide.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    _display->setFont(wide);
    column->addWidget(_display);

    // Fixed height, so the keypad does not jump when a message or the spinner appears.
    auto* status = new QWidget;
    status->setFixedHeight(40);
    auto* statusStack = new QStackedLayout(status);
    _errorLine = new Text({}, TextRole::BodyMedium);
    _errorLine->setColorRole(ColorRole::Error);
    _errorLine->setAlignment(Qt::AlignCenter);
    _errorLine->setWordWrap(true);
    auto* spinnerBox = new QWidget;
    auto* spinnerRow = new QHBoxLayout(spinnerBox);
    spinnerRow->setContentsMargins(0, 0, 0, 0);
    _spinner = new ui::Spinner(24);
    spinnerRow->addWidget(_spinner, 0, Qt::AlignCenter);
    // The order sets the indexes refresh() relies on: 0 is the error line, 1 is the spinner.
    statusStack->addWidget(_errorLine);
    statusStack->addWidget(spinnerBox);
    column->addWidget(status);

    auto* keys = new QGridLayout;
    keys->setSpacing(8);
    auto key = [](Button* b) {
        b->setMinimumHeight(60);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Without this a click would move the focus to the button, and later key presses would go
        // there before reaching the pad.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    for (int d = 0; d <= 9; ++d) {
        _digits[d] = key(new Button(QString::number(d), Button::Variant::Outlined));
        connect(_digits[d], &QPushButton::clicked, this, [this, d] { press(d); });
    }
    // Places 1 to 9 three to a row: 5 gives row (5 - 1) / 3 = 1 and column (5 - 1) % 3 = 1, the
    // centre. Zero does not fit the formula and is placed below, between erase and enter.
    for (int d = 1; d <= 9; ++d) keys->addWidget(_digits[d], (d - 1) / 3, (d - 1) % 3);
    _erase = key(new Button(QStringLiteral("backspace"), QString(), Button::Variant::Outlined));
    // The button carries an icon and an empty label, so a screen reader needs this name.
    _erase->setAccessibleName(QStringLiteral("Borrar"));
    _erase->setToolTip(QStringLiteral("Borrar"));
    connect(_erase, &QPushButton::clicked, this, [this] { erase(); });
    _enter = key(new Button(QStringLiteral("check"), QString(), Button::Variant::Filled));
    _enter->setAccessibleName(QStringLiteral("Entrar"));
    _enter->setToolTip(QStringLiteral("Entrar"));
    connect(_enter, &QPushButton::clicked, this, [this] { detach(submit()); });
    keys->addWidget(_erase, 3, 0);
    keys->addWidget(_digits[0], 3, 1);
    keys->addWidget(_enter, 3, 2);
    column->addLayout(keys);

    _changeTerminal = new Button(QStringLiteral("Cambiar terminal"), Button::Variant::Text);
    connect(_changeTerminal, &QPushButton::clicked, this, [onChangeTerminal] {
        if (onChangeTerminal) onChangeTerminal();
    });
    column->addWidget(_changeTerminal, 0, Qt::AlignHCenter);

    // Comes last because it touches the display, the error line, its stack and the enter key,
    // which must all exist.
    refresh();
}

// Expects a digit from 0 to 9, since it is added to the character '0'. A ninth digit is dropped
// silently. Starting to type again also removes the last error, which erase() leaves in place.
void PinPad::press(int digit) {
    if (_busy || _pin.size() >= maxDigits) return;
    _pin.append(QChar(u'0' + digit));
    _error.reset();
    refresh();
}

void PinPad::erase() {
    if (_busy || _pin.isEmpty()) return;
    _pin.chop(1);
    refresh();
}

// Ignores a PIN that is too short, so the Enter key needs no check of its own. Success signs in
// even if the pad was closed during the wait, while errors are recorded only if it is still shown.
QCoro::Task<void> PinPad::submit() {
    if (_busy || _pin.size() < minDigits) co_return;
    _busy = true;
    refresh();
    ui::StillShown shown(this);
    Container& container = _container;
    // A copy in the coroutine's frame, which stays valid even if the pad and its _pin are
    // destroyed during the login.
    const QString pin = _pin;
    // Holds an unexpected exception until the busy flag has been released below; rethrowing at
    // once would leave the pad locked on its spinner.
    std::exception_ptr other;
    try {
        const Session session = co_await container.read(authRepositoryProvider).loginWithPin(pin);
        container.notifier(sessionProvider).signIn(session);
    } catch (const ApiException& e) {
        if (shown) {
            _error = e.offline() ? QStringLiteral("Sin conexión: para entrar con PIN se necesita llegar al servidor.")
                                 : e.message();
            // Cleared when offline as well as when the server refuses, so the next attempt starts
            // from the first digit.
            _pin.clear();
        }
    } catch (const SecureStoreError& e) {
        // The server let the person in, but the token cannot be kept: the PIN stays for a retry.
        if (shown) _error = e.message();
    } catch (...) {
        other = std::current_exception();
    }
    // The pad may be gone after the wait or after signIn(), so members are touched only under this
    // test.
    if (shown) {
        _busy = false;
        refresh();
    }
    // Anything else is not the pad's to show: it goes on to the application's error reporting.
    if (other) std::rethrow_exception(other);
}

void PinPad::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // isDigit() accepts decimal digits of any script and digitValue() reduces them to 0 to 9: the
    // Arabic-Indic three reaches press() as 3, and the PIN stays in ASCII.
    if (text.size() == 1 && text[0].isDigit()) {
        press(text[0].digitValue());
    } else if (event->key() == Qt::Key_Backspace) {
        erase();
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        detach(submit());
    } else {
        // The base class leaves the event unaccepted, so keys the pad does not use can reach its
        // parent.
        QWidget::keyPressEvent(event);
    }
}

// Redraws everything that depends on the PIN, the error and the busy flag. The display gets one
// filled circle per digit and the accessible name gives only the count, so neither reveals the
// PIN. The four dots of the empty state are a fixed placeholder.
void PinPad::refresh() {
    _display->setText(_pin.isEmpty() ? QStringLiteral("· · · ·") : QString(_pin.size(), QChar(0x25CF)));
    _display->setAccessibleName(QStringLiteral("PIN, ") + QString::number(_pin.size()) + QStringLiteral(" dígitos"));
    _errorLine->setText(_error.value_or(QString()));
    // The cast relies on the error line being a direct child of the widget that owns the stacked
    // layout. Wrapping the line in another container would make it wrong without a compile error.
    static_cast<QStackedLayout*>(_errorLine->parentWidget()->layout())->setCurrentIndex(_busy ? 1 : 0);
    _enter->setEnabled(_pin.size() >= minDigits);
}

}  // namespace qv::features
