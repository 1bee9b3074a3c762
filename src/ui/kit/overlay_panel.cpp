/*
 * Shows a panel over a dimmed window and hands its result to whoever awaits exec(). The panel is
 * made a child of a scrim that covers the window, so deleting the scrim deletes both. finish()
 * completes the result and takes the scrim down; the destructor completes it with an invalid value
 * if nothing did before. While open, the panel is placed again when the window is resized or its
 * own content asks for layout.
 */
#include "ui/kit/overlay_panel.h"

#include "ui/theme/theme_controller.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace qv::ui {

// Covers the window, dims it and takes the clicks meant for what lies under the panel.
class OverlayPanel::Scrim : public QWidget {
public:
    Scrim(QWidget* window, OverlayPanel* panel) : QWidget(window), _panel(panel) {
        // Without this, clicks that the scrim leaves unhandled would go on to the window below.
        setAttribute(Qt::WA_NoMousePropagation);
        // Lets the scrim hold the keyboard focus, so that Escape reaches keyPressEvent.
        setFocusPolicy(Qt::StrongFocus);
        setGeometry(window->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor c = ThemeController::current().colors.scrim;
        c.setAlphaF(0.32f);
        p.fillRect(rect(), c);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Presses the panel leaves unhandled arrive here too, as the scrim is its parent, hence
        // the check. Both positions are in the scrim's coordinates.
        if (_panel && !_panel->geometry().contains(e->position().toPoint()) && _panel->_dismissible) _panel->dismiss();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape && _panel && _panel->_dismissible) {
            _panel->dismiss();
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    QPointer<OverlayPanel> _panel;
};

OverlayPanel::OverlayPanel(QWidget* parent) : QWidget(parent) {}

OverlayPanel::~OverlayPanel() {
    // Gone with its window (or deleted) before finishing: the waiter gets nothing.
    _done.complete(QVariant());
}

QCoro::Task<QVariant> OverlayPanel::exec(QWidget* screen) {
    QWidget* window = screen ? screen->window() : nullptr;
    // Without a window there is nothing to cover: the result is completed at once, so the caller's
    // await does not hang.
    if (!window) {
        _done.complete(QVariant());
        deleteLater();
        return _done.wait();
    }
    _screen = screen;
    auto* scrim = new Scrim(window, this);
    _scrim = scrim;
    // Reparenting hides a widget, which is why show() is called explicitly below.
    setParent(scrim);
    window->installEventFilter(this);
    connect(screen, &QObject::destroyed, this, [this] { dismiss(); });
    // Placed before it is shown, so the panel does not appear at a wrong position first.
    relayout();
    scrim->show();
    show();
    scrim->raise();
    if (_initialFocus) {
        _initialFocus->setFocus();
    } else {
        scrim->setFocus();
    }
    return _done.wait();
}

void OverlayPanel::finish(const QVariant& result) {
    // The first result wins; later calls do nothing.
    if (_done.isCompleted()) return;
    _done.complete(result);
    emit finished(result);
    if (auto* window = _scrim ? _scrim->parentWidget() : nullptr) window->removeEventFilter(this);
    if (_scrim) {
        _scrim->hide();
        _scrim->deleteLater();  // takes the panel with it
        // Cleared at once, although deletion comes later, so relayout() and the event filter stop
        // acting on it.
        _scrim = nullptr;
    } else {
        deleteLater();
    }
}

OverlayPanel* OverlayPanel::topmost(const QWidget* window) {
    if (!window) return nullptr;
    OverlayPanel* top = nullptr;
    for (auto* child : window->children()) {
        if (auto* scrim = qobject_cast<QWidget*>(child); scrim && scrim->isVisible()) {
            if (auto* panel = scrim->findChild<OverlayPanel*>(QString(), Qt::FindDirectChildrenOnly)) {
                // Children are listed from bottom to top and raise() moves one to the end, so the
                // last open panel found is the topmost.
                if (panel->isOpen()) top = panel;
            }
        }
    }
    return top;
}

void OverlayPanel::relayout() {
    if (!_scrim) return;
    // The scrim follows the window first, since the panel is placed within the scrim's rectangle.
    if (auto* window = _scrim->parentWidget()) _scrim->setGeometry(window->rect());
    placeIn(_scrim->rect());
}

bool OverlayPanel::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Content that grew or shrank while open (an error shown under a field) gets its room.
    if (event->type() == QEvent::LayoutRequest && isOpen()) relayout();
    return handled;
}

bool OverlayPanel::eventFilter(QObject* watched, QEvent* event) {
    if (_scrim && watched == _scrim->parentWidget() && event->type() == QEvent::Resize) relayout();
    return QWidget::eventFilter(watched, event);
}

}  // namespace qv::ui
