/*
 * Decides what a person sees before signing in: a spinner, a read error, the connection wizard,
 * the PIN pad or the demonstration roles. Two inputs drive it, the stored terminal configuration
 * watched through the container and the view chosen by buttons and child callbacks, and both end
 * in render(). That method sums up the wanted state as a text key and replaces the body only when
 * the key changes. The customer menu is opened apart from this, through the navigator.
 */
#include "features/start/start_screen.h"

#include "core/async/detach.h"
#include "core/di/container.h"
#include "core/providers/shell_providers.h"
#include "features/home/module_screens.h"
#include "features/start/connect_wizard.h"
#include "features/start/demo_roles.h"
#include "features/start/pin_pad.h"
#include "ui/kit/button.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv::features {

namespace {
constexpr int columnWidth = 420;
constexpr int logoSize = 96;
}  // namespace

StartScreen::StartScreen(Container& container, QWidget* parent) : QWidget(parent), _container(container) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto* page = new QWidget;
    auto* centre = new QHBoxLayout(page);
    // Tight enough that at the program's own window size (1280 x 720) every action of the PIN pad
    // and of the demonstration's roles is in sight without scrolling.
    centre->setContentsMargins(24, 20, 24, 16);
    auto* column = new QWidget;
    column->setMaximumWidth(columnWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centre->addStretch(1);
    // The large stretch gives the column almost all the width until it reaches its maximum; the
    // rest is then split evenly. In a window 1280 wide, 1232 remain inside the margins, so about
    // 406 are left on each side.
    centre->addWidget(column, 100, Qt::AlignTop);
    centre->addStretch(1);
    scroll->setWidget(page);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* logo = new QLabel;
    // Scaled to device pixels to stay sharp: at a ratio of 2 the image is 192 pixels wide, and
    // scaled contents fit it into the 96-unit label.
    logo->setPixmap(QPixmap(QStringLiteral(":/assets/quenvira/icono.png"))
                        .scaled(logoSize * devicePixelRatio(), logoSize * devicePixelRatio(), Qt::KeepAspectRatio,
                                Qt::SmoothTransformation));
    logo->setFixedSize(logoSize, logoSize);
    logo->setScaledContents(true);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    auto* title = new ui::Text(QStringLiteral("Quenvira"), TextRole::HeadlineMedium);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    // A layout of its own keeps the replaceable body between the title and the buttons, wherever
    // render() adds it.
    _bodyLayout = new QVBoxLayout;
    _bodyLayout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(_bodyLayout);

    _customer = new ui::Button(QStringLiteral("restaurant"), QStringLiteral("Soy cliente: ver el menú y pedir"),
                               ui::Button::Variant::Tonal);
    connect(_customer, &QPushButton::clicked, this, [this] { openCustomerMenu(); });
    layout->addWidget(_customer);
    _demo = new ui::Button(QStringLiteral("Modo demostración"), ui::Button::Variant::Text);
    connect(_demo, &QPushButton::clicked, this, [this] { setView(View::Demo); });
    layout->addWidget(_demo, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    // Set up last because the callback runs render(), which needs the body layout and both
    // buttons, even if it were called at once.
    container.watch(terminalConfigProvider, this, [this](const AsyncValue<std::optional<TerminalConfig>>& config) {
        _config = config;
        render();
    });
}

void StartScreen::setView(View view) {
    _view = view;
    render();
}

void StartScreen::render() {
    // A reload that still has a value does not count as loading, so the pad is not swapped for a
    // spinner meanwhile.
    const bool loading = _config.isLoading() && !_config.hasValue();
    // There are two levels of emptiness: a null pointer means no usable value, a pointer to an
    // empty optional means a terminal not yet configured. Both must be tested before reading the
    // configuration.
    const std::optional<TerminalConfig>* config = _config.hasError() ? nullptr : _config.valueOrNull();

    // The key tells whether the body must be built again (a new view or a new configuration).
    QString key;
    switch (_view) {
    case View::Auto:
        if (loading) {
            key = QStringLiteral("loading");
        } else if (_config.hasError()) {
            key = QStringLiteral("error:") + _config.errorText();
        } else if (!config || !config->has_value()) {
            key = QStringLiteral("wizard");
        } else {
            // All three values are in the key, so a change of any one, such as M1 to M2, builds a
            // new pad with the right terminal line. The setup and demo keys are constant, so a
            // configuration that changes underneath does not discard what is being typed there.
            key = QStringLiteral("pin:") + (*config)->serverUrl + u'|' + (*config)->branchCode + u'|' + (*config)->terminalCode;
        }
        break;
    case View::Setup: key = QStringLiteral("setup"); break;
    case View::Demo: key = QStringLiteral("demo"); break;
    }
    _customer->setVisible(_view != View::Demo);
    _demo->setVisible(_view != View::Demo);
    // Keeps the current body, with its PIN or fields, when a notification changes nothing
    // relevant.
    if (key == _shownKey) return;
    _shownKey = key;

    if (_body) {
        // render() may have been called from a button inside this body, so deleting it at once
        // would destroy an object whose click is still being handled. Hiding it covers the time
        // until the event loop deletes it.
        _body->hide();
        _body->deleteLater();
    }
    _body = nullptr;
    switch (_view) {
    case View::Auto:
        if (loading) {
            auto* box = new QWidget;
            auto* row = new QHBoxLayout(box);
            row->addWidget(new ui::Spinner(32), 0, Qt::AlignCenter);
            _body = box;
        } else if (_config.hasError()) {
            auto* text = new ui::Text(QStringLiteral("No se pudo leer la configuración: ") + _config.errorText(),
                                      TextRole::BodyMedium);
            text->setWordWrap(true);
            text->setColorRole(ColorRole::Error);
            _body = text;
        } else if (!config || !config->has_value()) {
            // When the wizard finishes, the view is worked out again from the configuration. If
            // that is still empty, the key is unchanged and the same wizard stays.
            _body = _wizard = new ConnectWizard(_container, std::nullopt, [this] { setView(View::Auto); });
        } else {
            _body = _pinPad = new PinPad(_container, **config, [this] { setView(View::Setup); });
        }
        break;
    case View::Setup: {
        std::optional<TerminalConfig> initial;
        // Hands over the current values when there are any; after a read error config is null and
        // the wizard starts without them.
        if (config && config->has_value()) initial = **config;
        _body = _wizard = new ConnectWizard(_container, initial, [this] { setView(View::Auto); });
        break;
    }
    case View::Demo:
        _body = _demoRoles = new DemoRoles(_container, [this] { setView(View::Auto); });
        break;
    }
    _bodyLayout->addWidget(_body);
    // Gives the new pad the keyboard, so a PIN can be typed without clicking first. The comparison
    // matters because _pinPad can still refer to an earlier pad waiting for deletion while another
    // body is shown.
    if (_pinPad && _body == _pinPad) _pinPad->setFocus();
}

// Opens the menu with a default Session, so no sign-in is involved. Without a factory for the
// module a message is shown instead, and without a message bar or navigator around this widget the
// tap does nothing.
void StartScreen::openCustomerMenu() {
    const auto make = ModuleScreens::factory(AppModule::menuCliente);
    if (!make) {
        if (auto* bar = ui::MessageBar::of(this)) {
            // Takes down the message already on the bar before the new one is shown.
            bar->hideMessage();
            bar->showText(ModuleScreens::notBuiltMessage(AppModule::menuCliente));
        }
        return;
    }
    if (auto* navigator = ui::Navigator::of(this)) detach(navigator->push(make(_container, Session{})));
}

}  // namespace qv::features
