/*
 * Declares the widget that gathers a server, a branch and a terminal code before the PIN pad can
 * be used. What has been learned so far sits in optionals that start out empty, kept apart from
 * the child widgets, and read-only accessors expose both. Connecting, using the chosen terminal
 * and saving are coroutines, so a caller awaits the returned task or detaches it.
 */
#pragma once

#include "core/data/repositories/terminal_config.h"
#include "core/setup/setup_info.h"
#include "features/start/manual_form.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace qv {
class Container;
}

namespace qv::ui {
class Button;
class Card;
class Chip;
class Spinner;
class Text;
class TextField;
}  // namespace qv::ui

namespace qv::features {

// Binds the terminal to a server, a branch and a terminal code: by connection code, by choosing
// from the server's list, or typed by hand. Saving stores the configuration; nobody signs in.
class ConnectWizard : public QWidget {
    Q_OBJECT
public:
    // The container is kept by reference and has to outlive the widget. An empty initial means no
    // earlier configuration to offer. onDone carries no values, so its receiver must learn the
    // saved configuration elsewhere; the start screen gets it from terminalConfigProvider.
    ConnectWizard(Container& container, std::optional<TerminalConfig> initial, std::function<void()> onDone,
                  QWidget* parent = nullptr);

    // Also the hint of the address field in ManualForm. It is built during static initialization,
    // so no other static initializer may rely on it.
    static inline const QString exampleServer = QStringLiteral("https://pos.mirestaurante.hn");

    QCoro::Task<void> connectToServer();
    void chooseBranch(const SetupBranch& branch);
    void chooseTerminal(const SetupTerminal& terminal);
    QCoro::Task<void> useChosenTerminal();
    void backToStepOne();
    void showManual(bool manual);

    // What the wizard holds, for its screen tests.
    bool isBusy() const { return _busy; }
    const std::optional<QString>& error() const { return _error; }
    const std::optional<SetupInfo>& setup() const { return _setup; }
    const std::optional<SetupBranch>& chosenBranch() const { return _chosenBranch; }
    const std::optional<SetupTerminal>& chosenTerminal() const { return _chosenTerminal; }
    const std::optional<QString>& resolvedServer() const { return _resolvedServer; }

    ui::TextField* serverField() const { return _server; }
    ui::Button* connectButton() const { return _connect; }
    ui::Text* errorLine() const { return _errorLine; }
    ui::Button* manualButton() const { return _manualButton; }
    ui::Button* changeButton() const { return _change; }
    ui::Button* useButton() const { return _use; }
    ui::Text* warningLine() const { return _warning; }
    ui::Text* noTerminalsLine() const { return _noTerminals; }
    QList<ui::Chip*> branchChips() const { return _chips; }
    QList<ui::Card*> terminalCards() const { return _terminalCards; }
    ManualForm* manualForm() const { return _manualForm; }

    // The label and icon of a terminal type word.
    static QString typeLabel(const QString& type);
    static QString typeIcon(const QString& type);

private:
    // The strings are taken by value because a coroutine copies its parameters into its frame;
    // references could dangle once it suspends. All three have the same type, so the compiler
    // cannot catch a swapped order.
    QCoro::Task<void> save(QString server, QString branchCode, QString terminalCode);
    void render();
    void renderStepTwo();

    Container& _container;
    std::optional<TerminalConfig> _initial;
    std::function<void()> _onDone;

    std::optional<QString> _resolvedServer;
    std::optional<SetupInfo> _setup;
    std::optional<SetupBranch> _chosenBranch;
    std::optional<SetupTerminal> _chosenTerminal;
    bool _busy = false;
    std::optional<QString> _error;
    bool _manual = false;

    QWidget* _steps;
    ui::Text* _subtitle;
    QWidget* _stepOne;
    ui::TextField* _server;
    ui::Button* _connect;
    ui::Spinner* _connectSpinner;
    QWidget* _stepTwo;
    QVBoxLayout* _stepTwoLayout;
    ui::Text* _errorLine;
    ui::Button* _manualButton;
    // A QPointer turns null by itself when the form is destroyed, so manualForm() can return null
    // but not a dangling pointer.
    QPointer<ManualForm> _manualForm;

    // Null until the widgets are created, so users of these accessors have to expect null.
    ui::Button* _change = nullptr;
    ui::Button* _use = nullptr;
    ui::Text* _warning = nullptr;
    ui::Text* _noTerminals = nullptr;
    QList<ui::Chip*> _chips;
    QList<ui::Card*> _terminalCards;
};

}  // namespace qv::features
