#pragma once

#include "core/data/repositories/session.h"
#include "core/di/async_value.h"

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace qv {
class Container;
class ThemeController;
}  // namespace qv

namespace qv::ui {
class MessageBar;
class Navigator;
}  // namespace qv::ui

namespace qv::app {

class ThemeFade;

// The root view: what the whole window shows. A spinner while the saved session is read, the
// start screen while nobody is signed in, the home screen of the signed-in session otherwise.
// It signs a saved session in again without a PIN, applies the light or dark theme with the
// brand colour, and holds the application-wide message bar.
class RestoApp : public QWidget {
    Q_OBJECT
public:
    enum class Content { None, Loading, Start, Home };

    explicit RestoApp(Container& container, QWidget* parent = nullptr);
    ~RestoApp() override;

    Content content() const { return _content; }
    ui::Navigator* navigator() const { return _navigator; }
    ui::MessageBar* messageBar() const { return _messageBar; }
    ThemeController* theme() const { return _theme; }
    // The fade from the previous theme while it runs.
    QWidget* themeFade() const { return _fade; }

protected:
    bool event(QEvent* event) override;

signals:
    // Emitted once, when the window has its first content to show.
    void contentShown();

private:
    void render();
    // The root view whose message bar tells the failures of unawaited actions.
    static QPointer<RestoApp>& installedReporter();

    Container& _container;
    ThemeController* _theme;
    ui::Navigator* _navigator;
    ui::MessageBar* _messageBar;
    AsyncValue<std::optional<Session>> _saved = AsyncValue<std::optional<Session>>::loading();
    std::optional<Session> _session;
    Content _content = Content::None;
    std::optional<Session> _shownSession;
    std::optional<std::optional<QColor>> _seenBrand;
    QPixmap _before;
    QPointer<QWidget> _fade;
};

}  // namespace qv::app
