/*
 * Declares a keypad widget that keeps the typed PIN, the last error and a busy flag as its whole
 * state. Keys, keyboard and tests drive it through the same public methods, and the accessors let
 * a test read the outcome.
 */
#pragma once

#include "core/data/repositories/terminal_config.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

namespace qv {
class Container;
}

namespace qv::ui {
class Button;
class Spinner;
class Text;
}  // namespace qv::ui

namespace qv::features {

// Staff sign in here with a PIN of 4 to 8 digits; the server checks every PIN.
class PinPad : public QWidget {
    Q_OBJECT
public:
    PinPad(Container& container, TerminalConfig config, std::function<void()> onChangeTerminal,
           QWidget* parent = nullptr);

    void press(int digit);
    void erase();
    QCoro::Task<void> submit();

    const QString& pin() const { return _pin; }
    const std::optional<QString>& error() const { return _error; }
    bool isBusy() const { return _busy; }

    ui::Text* terminalLine() const { return _terminalLine; }
    ui::Text* display() const { return _display; }
    ui::Text* errorLine() const { return _errorLine; }
    // Indexes the array directly, so digit must be from 0 to 9.
    ui::Button* digitKey(int digit) const { return _digits[digit]; }
    ui::Button* eraseKey() const { return _erase; }
    ui::Button* enterKey() const { return _enter; }
    ui::Button* changeTerminalButton() const { return _changeTerminal; }

    // press() stops at the upper limit; submit() and the enter key's enabled state use the lower
    // one.
    static constexpr int maxDigits = 8;
    static constexpr int minDigits = 4;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Nothing observes the fields below, so each change to the PIN, the error or the busy flag
    // must be followed by this call.
    void refresh();

    Container& _container;
    // Holds the digits as typed; only the display masks them.
    QString _pin;
    std::optional<QString> _error;
    bool _busy = false;

    ui::Text* _terminalLine;
    ui::Text* _display;
    ui::Text* _errorLine;
    ui::Spinner* _spinner;
    ui::Button* _digits[10];
    ui::Button* _erase;
    ui::Button* _enter;
    ui::Button* _changeTerminal;
};

}  // namespace qv::features
