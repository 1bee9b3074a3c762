/*
 * Paints a checkable button as a track and thumb, reading the checked, pressed and enabled states
 * afresh at each repaint. QAbstractButton handles the toggling and its signals.
 */
#include "ui/kit/switch.h"

#include "ui/theme/theme_controller.h"

#include <QPainter>
#include <QPainterPath>

namespace qv::ui {

Switch::Switch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(52, 32);
    // The Tab key can focus the switch, but clicking it leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    ThemeController::onChange(this, [this] { update(); });
}

void Switch::paintEvent(QPaintEvent*) {
    const auto& c = ThemeController::current().colors;
    const bool on = isChecked();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    // The one-pixel inset leaves a track 30 high, so a radius of 15 makes its ends semicircles,
    // and the two-pixel outline fits inside the widget.
    track.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 15, 15);
    QColor trackFill = on ? c.primary : c.surfaceContainerHighest;
    QColor thumb = on ? c.onPrimary : c.outline;
    if (!isEnabled()) {
        trackFill.setAlphaF(0.12f);
        thumb.setAlphaF(0.38f);
    }
    p.fillPath(track, trackFill);
    if (!on) {
        p.setPen(QPen(c.outline, 2));
        p.drawPath(track);
    }
    // The thumb is 16 across when off and grows to 24 when on or while pressed.
    const qreal d = on || isDown() ? 24 : 16;
    // Its centre moves from 16 to 52 - 16 = 36, the same distance from either end.
    const qreal cx = on ? width() - 16 : 16;
    p.setPen(Qt::NoPen);
    p.setBrush(thumb);
    p.drawEllipse(QPointF(cx, height() / 2.0), d / 2, d / 2);
}

}  // namespace qv::ui
