/*
 * Turns a coloured arc over a full ring by advancing an angle on a timer that showing starts and
 * hiding stops. The angle survives hiding, so the arc resumes where it stopped.
 */
#include "ui/kit/spinner.h"

#include "ui/theme/theme_controller.h"

#include <QPainter>

namespace qv::ui {

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), _size(size) {
    setFixedSize(size, size);
    _timer.setInterval(16);
    connect(&_timer, &QTimer::timeout, this, [this] {
        // Six degrees every 16 ms make a turn in 60 ticks, about one second.
        _angle = (_angle + 6) % 360;
        update();
    });
}

void Spinner::showEvent(QShowEvent* event) {
    _timer.start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event) {
    _timer.stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = std::max(2.0, _size / 10.0);
    // The pen straddles the ellipse's edge, so the inset keeps the stroke from being cut at the
    // widget's border.
    const QRectF r = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    QPen track(ThemeController::current().colors.surfaceContainerHighest, stroke);
    p.setPen(track);
    p.drawEllipse(r);
    QPen pen(ThemeController::current().colors.primary, stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise; negating the start angle makes
    // the 100 degree arc turn clockwise.
    p.drawArc(r, -_angle * 16, 100 * 16);
}

}  // namespace qv::ui
