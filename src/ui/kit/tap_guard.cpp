#include "ui/kit/tap_guard.h"

#include <QMouseEvent>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace qv::ui {

namespace {
struct LastPress {
    QPointer<const QWidget> widget;
    QString face;
    QRect place;  // global, as it was when pressed
    quint64 timestamp = 0;
    bool any = false;
};

LastPress& lastPress() {
    static LastPress last;
    return last;
}
}  // namespace

bool TapGuard::admits(const QWidget* target, const QString& face, const QMouseEvent* press) {
    LastPress& last = lastPress();
    const quint64 now = press->timestamp();
    // Event times, not the wall clock: the platform stamps each press, so a slow event loop
    // neither widens nor narrows the window.
    const bool recent = last.any && now >= last.timestamp && now - last.timestamp < quint64(guardMs);
    const bool samePlace = last.place.contains(press->globalPosition().toPoint());
    const bool sameThing = last.widget.data() == target && last.face == face;
    if (recent && samePlace && !sameThing) return false;
    last.widget = target;
    last.face = face;
    last.place = QRect(target->mapToGlobal(QPoint(0, 0)), target->size());
    last.timestamp = now;
    last.any = true;
    return true;
}

}  // namespace qv::ui
