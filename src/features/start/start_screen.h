#pragma once

#include "core/data/repositories/terminal_config.h"
#include "core/di/async_value.h"
#include "features/start/connect_wizard.h"
#include "features/start/demo_roles.h"
#include "features/start/pin_pad.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace qv {
class Container;
}

namespace qv::ui {
class Button;
}

namespace qv::features {

// What the window shows while nobody is signed in: the connection wizard on a terminal without
// configuration, otherwise the PIN pad; from here a visitor opens the customer menu or tries a
// demonstration role.
class StartScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Auto, Setup, Demo };

    explicit StartScreen(Container& container, QWidget* parent = nullptr);

    View view() const { return _view; }
    void setView(View view);

    PinPad* pinPad() const { return _pinPad; }
    ConnectWizard* wizard() const { return _wizard; }
    DemoRoles* demoRoles() const { return _demoRoles; }
    ui::Button* customerButton() const { return _customer; }
    ui::Button* demoButton() const { return _demo; }
    // What the view shows under the title: the PIN pad, the wizard, the demo roles, a spinner, or
    // the text saying the stored configuration could not be read.
    QWidget* body() const { return _body; }

private:
    void render();
    void openCustomerMenu();

    Container& _container;
    View _view = View::Auto;
    AsyncValue<std::optional<TerminalConfig>> _config = AsyncValue<std::optional<TerminalConfig>>::loading();

    QVBoxLayout* _bodyLayout;
    QWidget* _body = nullptr;
    QPointer<PinPad> _pinPad;
    QPointer<ConnectWizard> _wizard;
    QPointer<DemoRoles> _demoRoles;
    ui::Button* _customer;
    ui::Button* _demo;
    // What the body shows now, so a repeated configuration value does not rebuild it.
    QString _shownKey;
};

}  // namespace qv::features
