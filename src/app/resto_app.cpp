#include "app/resto_app.h"

#include "app/theme_fade.h"

#include "core/async/detach.h"
#include "core/async/failure_message.h"
#include "core/di/container.h"
#include "core/providers/shell_providers.h"
#include "features/home/home_screen.h"
#include "features/start/start_screen.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/navigator.h"
#include "ui/kit/spinner.h"
#include "ui/theme/brand_color_provider.h"
#include "ui/theme/theme_controller.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPalette>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

namespace qv::app {

namespace {

// The system's light or dark preference: on Windows the user's app mode, elsewhere the palette
// the platform gave before any theme of ours was applied.
Brightness systemBrightness() {
#ifdef Q_OS_WIN
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
    if (light.isValid()) return light.toInt() == 0 ? Brightness::Dark : Brightness::Light;
#endif
    static const Brightness fromPalette = [] {
        const QColor window = QGuiApplication::palette().color(QPalette::Window);
        return window.lightnessF() < 0.5 ? Brightness::Dark : Brightness::Light;
    }();
    return fromPalette;
}

}  // namespace

RestoApp::RestoApp(Container& container, QWidget* parent) : QWidget(parent), _container(container) {
    const Brightness brightness = systemBrightness();
    _theme = new ThemeController(this);
    _theme->setBrightness(brightness);
    // A new brand colour: the window as it is now is kept (this listener runs before the theme's
    // own), and once the theme has changed it fades out over the recoloured window.
    container.watch(brandColorProvider, this, [this](const AsyncValue<std::optional<QColor>>& brand) {
        const std::optional<QColor>* colour = brand.valueOrNull();
        if (!colour || (_seenBrand && *_seenBrand == *colour)) return;
        const bool first = !_seenBrand.has_value();
        _seenBrand = *colour;
        if (!first && isVisible()) _before = grab();
    });
    _theme->follow(container);
    connect(_theme, &ThemeController::themeChanged, this, [this] {
        _fade = ThemeFade::start(this, _before);
        _before = QPixmap();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _navigator = new ui::Navigator;
    layout->addWidget(_navigator);
    _messageBar = new ui::MessageBar(this);
    // A failure of an action nobody awaits (a button's, say) is told on the message bar and its
    // detail logged, never left on the error stream alone.
    installedReporter() = this;
    setDetachedErrorHandler([](std::exception_ptr error) {
        logFailure("Action failed:", error);
        if (RestoApp* app = installedReporter()) app->_messageBar->showText(failureMessage(error));
    });

    container.watch(sessionProvider, this, [this](const std::optional<Session>& session) {
        _session = session;
        render();
    });
    container.watch(savedSessionProvider, this, [this](const AsyncValue<std::optional<Session>>& saved) {
        _saved = saved;
        // A saved session signs in again without a PIN, unless somebody signed in by hand first.
        if (saved.hasError() && !saved.isLoading()) {
            // Nobody is signed in again; the start screen follows, with the reason said.
            logFailure("Saved session not restored:", saved.error());
            _messageBar->showText(failureMessage(saved.error()));
        }
        const std::optional<Session>* restored = saved.hasError() ? nullptr : saved.valueOrNull();
        if (!saved.isLoading() && restored && restored->has_value() && !_session) {
            _container.notifier(sessionProvider).signIn(**restored);
            return;  // the session watcher renders
        }
        render();
    });
}

RestoApp::~RestoApp() {
    if (installedReporter() == this) setDetachedErrorHandler({});
}

QPointer<RestoApp>& RestoApp::installedReporter() {
    static QPointer<RestoApp> app;
    return app;
}

bool RestoApp::event(QEvent* event) {
    // The desktop switched between light and dark while the program runs.
    if (event->type() == QEvent::ThemeChange) _theme->setBrightness(systemBrightness());
    return QWidget::event(event);
}

void RestoApp::render() {
    if (window()) window()->setWindowTitle(QStringLiteral("Quenvira"));
    Content next;
    if (_saved.isLoading() && !_session) {
        next = Content::Loading;
    } else if (!_session) {
        next = Content::Start;
    } else {
        next = Content::Home;
    }
    if (next == _content && (next != Content::Home || _shownSession == _session)) return;
    const bool first = _content == Content::None;
    _content = next;
    _shownSession = next == Content::Home ? _session : std::nullopt;

    switch (next) {
    case Content::Loading: {
        auto* blank = new QWidget;
        auto* centre = new QHBoxLayout(blank);
        centre->addWidget(new ui::Spinner(40), 0, Qt::AlignCenter);
        _navigator->setRoot(blank);
        break;
    }
    case Content::Start: _navigator->setRoot(new features::StartScreen(_container)); break;
    case Content::Home: _navigator->setRoot(new features::HomeScreen(_container, *_session)); break;
    case Content::None: break;
    }
    // Told after the constructor has returned, so whoever made the view can still connect.
    if (first) QMetaObject::invokeMethod(this, &RestoApp::contentShown, Qt::QueuedConnection);
}

}  // namespace qv::app
