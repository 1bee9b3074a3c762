/*
 * Shows one message at a time in a bar floating over a host widget. showMessage() fills the child
 * widgets, places the bar and starts the timer; the timer, the close button and the action all end
 * in hideMessage(), which emits messageHidden() once per showing. place() computes the geometry
 * from the host's size and the visible widgets marked by keepClear(), and runs again when the host
 * is resized.
 */
#include "ui/kit/message_bar.h"

#include "ui/kit/button.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace qv::ui {

namespace {
// A QPointer, so it reads as null once the bar is gone. The next bar constructed then takes the
// place.
QPointer<MessageBar>& applicationBar() {
    static QPointer<MessageBar> bar;
    return bar;
}
}  // namespace

MessageBar::MessageBar(QWidget* host) : QWidget(host), _host(host) {
    if (!applicationBar()) applicationBar() = this;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 8, 6);
    row->setSpacing(8);
    _text = new Text({}, TextRole::BodyMedium, this);
    _text->setWordWrap(true);
    _action = new Button({}, Button::Variant::Text, this);
    _action->hide();
    _close = new IconButton(QStringLiteral("close"), QStringLiteral("Cerrar"), this);
    _close->hide();
    row->addWidget(_text, 1);
    row->addWidget(_action);
    row->addWidget(_close);
    setMinimumHeight(48);
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &MessageBar::hideMessage);
    connect(_action, &QPushButton::clicked, this, [this] {
        // Copied first because hideMessage() clears _onAction. The action runs after the hiding,
        // so a message it shows itself stays up.
        auto action = _onAction;
        hideMessage();
        if (action) action();
    });
    connect(_close, &QToolButton::clicked, this, &MessageBar::hideMessage);
    host->installEventFilter(this);
    applyTheme();
    ThemeController::onChange(this, [this] { applyTheme(); });
    // An explicit hide keeps the bar from appearing along with its host when that is first shown.
    QWidget::hide();
}

MessageBar::~MessageBar() {
    if (applicationBar() == this) applicationBar() = nullptr;
}

MessageBar* MessageBar::of(const QWidget* widget) {
    if (widget) {
        if (auto* window = widget->window()) {
            // A bar is found here only as a direct child of the window; otherwise the
            // application's bar is given, which is null if none exists.
            if (auto* bar = window->findChild<MessageBar*>(QString(), Qt::FindDirectChildrenOnly)) return bar;
        }
    }
    return applicationBar();
}

void MessageBar::applyTheme() {
    const auto& t = ThemeController::current();
    // The children hold their own font and colours, so these are pushed again on each theme
    // change; the background is read at paint time.
    _text->setFont(t.messageBar.textStyle.font(QApplication::font()));
    _text->setColor(t.messageBar.text);
    _close->setIconColor(t.messageBar.text);
    // The action reads on the inverse surface in the inverse primary, as Material does.
    _action->setStyleSheet(QStringLiteral("color: %1;").arg(t.colors.inversePrimary.name()));
    update();
}

void MessageBar::showMessage(const Message& message) {
    // Stops the previous message's countdown, which would otherwise hide the new one early. A
    // replaced message emits no messageHidden().
    _timer.stop();
    _text->setText(message.text);
    _onAction = message.onAction;
    _action->setText(message.actionLabel);
    _action->setVisible(!message.actionLabel.isEmpty());
    _close->setVisible(message.showClose);
    _showing = true;
    // Comes after the text and the buttons are set, since the wrapped height depends on them.
    place();
    QWidget::show();
    raise();
    // No duration means no timer. A duration of 0 is still a value and hides the bar as soon as
    // the event loop runs.
    if (message.durationMs) _timer.start(*message.durationMs);
}

void MessageBar::hideMessage() {
    _timer.stop();
    if (!_showing) return;
    _showing = false;
    _onAction = nullptr;
    QWidget::hide();
    emit messageHidden();
}

QString MessageBar::text() const { return _showing ? _text->text() : QString(); }

namespace {
const char* const keepClearProperty = "qvKeepClearOfMessages";
}  // namespace

void MessageBar::keepClear(QWidget* action) { action->setProperty(keepClearProperty, true); }

void MessageBar::place() {
    if (!_host) return;
    // In a host 1000 wide and 700 high, the width is 600, and a bar 48 high lies at x 200, y 636,
    // leaving 16 below it.
    int width = std::min(_host->width() - 32, 600);
    const auto heightFor = [this](int w) { return std::max(minimumHeight(), layout()->heightForWidth(w)); };
    QRect bar((_host->width() - width) / 2, _host->height() - heightFor(width) - 16, width, heightFor(width));
    QList<QRect> actions;
    for (QWidget* w : _host->findChildren<QWidget*>())
        if (w != this && w->property(keepClearProperty).toBool() && w->isVisible())
            actions << QRect(w->mapTo(_host, QPoint(0, 0)), w->size());
    const auto covers = [&actions](const QRect& r) {
        return std::any_of(actions.begin(), actions.end(), [&r](const QRect& a) { return a.intersects(r); });
    };
    // First choice: still at the bottom, beside the actions (a pinned button sits at one side of
    // its pane), when a bar of a readable width fits there.
    if (covers(bar)) {
        int left = 16;
        int right = _host->width() - 16;
        for (const QRect& a : actions) {
            if (!a.intersects(bar)) continue;
            // An action centred in the right half limits the right edge, any other the left. With
            // the host 1000 wide and an action starting at x 700, right becomes 684, so 668 are
            // free and the bar of 600 starts at x 50. The 17 makes up for right() being the last
            // pixel inside, so both gaps are 16.
            if (a.center().x() >= _host->width() / 2) right = std::min(right, a.left() - 16);
            else left = std::max(left, a.right() + 17);
        }
        constexpr int readable = 320;
        if (right - left >= readable) {
            width = std::min(right - left, 600);
            const QRect beside(left + (right - left - width) / 2, _host->height() - heightFor(width) - 16, width,
                               heightFor(width));
            // Checked again because a narrower bar may wrap to more lines and grow taller.
            if (!covers(beside)) bar = beside;
        }
    }
    // Otherwise it rises above every action it would cover; one rise may meet another action.
    for (bool moved = true; moved;) {
        moved = false;
        for (const QRect& a : actions) {
            // Skips a rise that would push the bar past the host's top. With an action at y 640
            // and a bar 48 high, the bottom goes to 631 and the top to 584, leaving 8 free. Each
            // move goes upwards and stops at 0, so the loop ends.
            if (!a.intersects(bar) || a.top() - 8 - bar.height() < 0) continue;
            bar.moveBottom(a.top() - 9);
            moved = true;
        }
    }
    setGeometry(bar);
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _host && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void MessageBar::paintEvent(QPaintEvent*) {
    const auto& t = ThemeController::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), t.messageBar.radius, t.messageBar.radius);
    p.fillPath(path, t.messageBar.background);
}

}  // namespace qv::ui
