#pragma once

#include "core/di/completer.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace qv::ui {

// Base of dialogs and bottom sheets: a panel shown inside the window, over a scrim, that can be
// awaited for its result. It resolves once: with finish()'s value, or with nothing when
// dismissed (a tap on the scrim, Escape), when the screen that opened it goes away, or when the
// window closes.
class OverlayPanel : public QWidget {
    Q_OBJECT
public:
    ~OverlayPanel() override;

    // Shows the panel over the window of `screen` and awaits its result. The panel is deleted
    // after it closes; do not use it after the await.
    QCoro::Task<QVariant> exec(QWidget* screen);
    // Closes with `result`.
    void finish(const QVariant& result);
    void dismiss() { finish(QVariant()); }

    void setDismissible(bool dismissible) { _dismissible = dismissible; }
    // The widget that gets the focus when the panel opens.
    void setInitialFocus(QWidget* widget) { _initialFocus = widget; }
    bool isOpen() const { return _scrim != nullptr; }

    // The open panel of a window, the newest one (for tests and for stacking).
    static OverlayPanel* topmost(const QWidget* window);

signals:
    void finished(const QVariant& result);

protected:
    explicit OverlayPanel(QWidget* parent = nullptr);
    // Places the panel within the scrim's rectangle.
    virtual void placeIn(const QRect& area) = 0;
    void relayout();
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    class Scrim;
    Completer<QVariant> _done;
    QPointer<QWidget> _scrim;
    QPointer<QWidget> _screen;
    QPointer<QWidget> _initialFocus;
    bool _dismissible = true;
};

}  // namespace qv::ui
