/*
 * Paints a rounded surface in theme or custom colours that can also act as a button. A press sets
 * _pressed and starts the timer; release or timeout, whichever comes first, clears _pressed, so
 * one press gives at most one of clicked and longPressed. Changes of tone, custom colours or theme
 * go through refresh, which hands the text colour to ContentColor and repaints.
 */
#include "ui/kit/card.h"

#include "ui/kit/content_color.h"
#include "ui/kit/tap_guard.h"
#include "ui/theme/theme_controller.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace qv::ui {

namespace {
// Shared by all cards and read at each press, so a new value applies from the next press on.
int gLongPressMs = 500;

// A gradient given relative to the card (a header gradient from corner to corner) runs between
// those points of the card itself: stretching the unit square instead would tilt the colour
// bands of a wide card towards its long side.
QBrush fillFor(const QBrush& brush, const QRectF& r) {
    const auto* g = brush.gradient();
    // Solid brushes have no gradient and pass through unchanged, as do other gradient kinds and
    // linear ones already given in other coordinates.
    if (!g || g->type() != QGradient::LinearGradient || g->coordinateMode() != QGradient::ObjectMode) return brush;
    const auto* linear = static_cast<const QLinearGradient*>(g);
    const auto at = [&](const QPointF& p) { return QPointF(r.x() + p.x() * r.width(), r.y() + p.y() * r.height()); };
    // On a 300 x 100 card at the origin, a gradient from (0, 0) to (1, 1) becomes one from (0, 0)
    // to (300, 100). The new gradient keeps the default logical mode, so these points are used as
    // they are.
    QLinearGradient mapped(at(linear->start()), at(linear->finalStop()));
    mapped.setStops(linear->stops());
    mapped.setSpread(linear->spread());
    return QBrush(mapped);
}
}  // namespace

void Card::setLongPressInterval(int ms) { gLongPressMs = ms; }
int Card::longPressInterval() { return gLongPressMs; }

Card::Card(QWidget* parent) : QFrame(parent) {
    setAttribute(Qt::WA_Hover);
    _longPress.setSingleShot(true);
    connect(&_longPress, &QTimer::timeout, this, [this] {
        if (!_pressed) return;
        _longPressFired = true;
        // Cleared before the signal, so the release that follows does not also count as a click.
        _pressed = false;
        update();
        emit longPressed();
    });
    refresh();
    ThemeController::onChange(this, [this] { refresh(); });
}

void Card::setTone(Tone tone) {
    _tone = tone;
    refresh();
}

void Card::setTappable(bool tappable) {
    _tappable = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Keys reach the card only while it has focus; TabFocus allows that without a tap moving the
    // focus.
    setFocusPolicy(tappable ? Qt::TabFocus : Qt::NoFocus);
    update();
}

// Both values are replaced together, and an absent one falls back to the tone's colour. A custom
// fill also drops the border.
void Card::setCustomFill(std::optional<QBrush> fill, std::optional<QColor> textColor) {
    _customFill = std::move(fill);
    _customText = textColor;
    refresh();
}

void Card::setRadius(qreal radius) {
    _radius = radius;
    update();
}

void Card::setClipsContent(bool clips) {
    _clips = clips;
    if (!clips) clearMask();
    // Null stands for "no real resize": it rebuilds the mask for the current size without calling
    // the base class.
    resizeEvent(nullptr);
}

void Card::resizeEvent(QResizeEvent* event) {
    if (event) QFrame::resizeEvent(event);
    if (!_clips) return;
    const qreal radius = _radius.value_or(ThemeController::current().card.radius);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    // The mask cuts off child widgets at the corners, and the cut-off area receives no mouse
    // events either. It works in whole pixels, so its edge is not smoothed.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

QColor Card::fillColor() const {
    const auto& c = ThemeController::current().colors;
    switch (_tone) {
        case Tone::Neutral: return ThemeController::current().card.color;
        case Tone::Primary: return c.primaryContainer;
        case Tone::Secondary: return c.secondaryContainer;
        case Tone::Tertiary: return c.tertiaryContainer;
        case Tone::Error: return c.errorContainer;
        case Tone::Dimmed: return c.surfaceContainerHighest;
    }
    return c.surfaceContainerLow;
}

QColor Card::textColor() const {
    if (_customText) return *_customText;
    const auto& c = ThemeController::current().colors;
    switch (_tone) {
        case Tone::Neutral: return c.onSurface;
        case Tone::Primary: return c.onPrimaryContainer;
        case Tone::Secondary: return c.onSecondaryContainer;
        case Tone::Tertiary: return c.onTertiaryContainer;
        case Tone::Error: return c.onErrorContainer;
        case Tone::Dimmed: return c.outline;
    }
    return c.onSurface;
}

void Card::refresh() {
    ContentColor::set(this, textColor());
    update();
}

void Card::paintEvent(QPaintEvent*) {
    const auto& theme = ThemeController::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = _radius.value_or(theme.card.radius);
    // Insetting by half a pixel centres the 1-pixel border on the outermost pixels, where it stays
    // sharp and inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, _customFill ? fillFor(*_customFill, QRectF(rect())) : QBrush(fillColor()));
    if (_tappable && isEnabled() && (_pressed || _hovered)) {
        QColor layer = textColor();
        // Pressed wins over hovered, so the layers do not add up.
        layer.setAlphaF(_pressed ? 0.12f : 0.06f);
        p.fillPath(path, layer);
    }
    if (!_customFill) {
        p.setPen(QPen(theme.card.border, 1));
        p.drawPath(path);
    }
}

void Card::mousePressEvent(QMouseEvent* event) {
    // The base class ignores these presses, so they travel on to the parent widget.
    if (!_tappable || event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    // Identity only: tapping the same card twice (a product added twice) is meant.
    if (!TapGuard::admits(this, QString(), event)) return;
    // A tap refused by the guard does not get here, so _pressed stays false and its release emits
    // nothing.
    _pressed = true;
    _longPressFired = false;
    _longPress.start(gLongPressMs);
    update();
}

void Card::mouseReleaseEvent(QMouseEvent* event) {
    if (!_tappable || event->button() != Qt::LeftButton) {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    _longPress.stop();
    // Remembered before the reset, so the card is already at rest when a clicked handler runs.
    const bool wasPressed = _pressed;
    _pressed = false;
    update();
    // Sliding off the card before letting go cancels the tap.
    if (wasPressed && !_longPressFired && rect().contains(event->position().toPoint())) emit clicked();
}

void Card::enterEvent(QEnterEvent* event) {
    _hovered = true;
    update();
    QFrame::enterEvent(event);
}

void Card::leaveEvent(QEvent* event) {
    _hovered = false;
    update();
    QFrame::leaveEvent(event);
}

void Card::keyPressEvent(QKeyEvent* event) {
    // Keys click on the press itself and do not start the long-press timer.
    if (_tappable && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        emit clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace qv::ui
