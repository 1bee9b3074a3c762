#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace qv::ui {

class Button;
class IconButton;
class Text;

// What the message bar shows: a text, for a time or until closed, with an optional action
// and an optional close icon.
struct Message {
    QString text;
    // How long it stays; none keeps it until closed, replaced or hidden.
    std::optional<int> durationMs = 4000;
    QString actionLabel;
    std::function<void()> onAction;
    bool showClose = false;
};

// The application-wide message bar: a floating bar at the bottom of the window it is installed
// in. One message at a time; a new one replaces the one showing.
class MessageBar : public QWidget {
    Q_OBJECT
public:
    // Installs a bar over `host` (the root window); the first one installed is the
    // application's.
    explicit MessageBar(QWidget* host);
    ~MessageBar() override;

    // The bar of `widget`'s window, or the application's.
    static MessageBar* of(const QWidget* widget);
    // Marks a page's pinned action (a bottom button such as "Enviar a cocina"): the bar rises
    // above it rather than lying over it, so the next tap still lands on the action.
    static void keepClear(QWidget* action);

    void showMessage(const Message& message);
    void showText(const QString& text) { showMessage(Message{text}); }
    // Hides the message showing, if any.
    void hideMessage();

    bool isShowing() const { return _showing; }
    QString text() const;
    Button* actionButton() const { return _action; }
    IconButton* closeButton() const { return _close; }

    // Default time a message stays (tests shorten it).
    static constexpr int defaultDurationMs = 4000;

signals:
    void messageHidden();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    void applyTheme();

    QPointer<QWidget> _host;
    Text* _text;
    Button* _action;
    IconButton* _close;
    QTimer _timer;
    std::function<void()> _onAction;
    bool _showing = false;
};

}  // namespace qv::ui
