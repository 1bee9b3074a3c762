#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <algorithm>

namespace qv::test {

// A finger's tap on whatever stands at `spot` (in `window`'s coordinates), stamped `at`
// milliseconds: the platform's event time, which the kit compares between two taps. Tests set
// the times themselves so that "within a moment" never depends on how busy the machine is.
// Gives whether a widget stood there.
[[nodiscard]] inline bool tapAt(QWidget* window, QPoint spot, quint64 at, bool asDoubleClick = false) {
    QWidget* target = window->childAt(spot);
    if (!target) return false;
    const QPointF local = target->mapFrom(window, spot);
    const QPointF global = window->mapToGlobal(QPointF(spot));
    QMouseEvent press(asDoubleClick ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, local, global,
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    press.setTimestamp(at);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    release.setTimestamp(at + 40);
    QApplication::sendEvent(target, &release);
    return true;
}

// A time for the first of a series of taps (each series may use the next 100 s), later than any
// press QTest or an earlier series has sent.
inline quint64 freshTapTime() {
    static quint64 next = 0;
    next = std::max(next, quint64(QTest::lastMouseTimestamp) + 100000);
    const quint64 at = next;
    next += 100000;
    return at;
}

}  // namespace qv::test
