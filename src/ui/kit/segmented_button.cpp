/*
 * Draws a row of equal segments in one widget and turns a mouse release into a choice.
 * segmentRect() is the single source of geometry for both painting and hit testing, so what is
 * drawn is what responds. A click goes through setCurrentIndex(), as a change from code does, so
 * both repaint and emit currentChanged() in the same way.
 */
#include "ui/kit/segmented_button.h"

#include "ui/kit/material_icons.h"
#include "ui/theme/theme_controller.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace qv::ui {

SegmentedButton::SegmentedButton(const QStringList& labels, QWidget* parent) : QWidget(parent), _labels(labels) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(40);
    ThemeController::onChange(this, [this] { update(); });
}

void SegmentedButton::setCurrentIndex(int index) {
    // An index out of range or already current is ignored without a signal, so a handler may set
    // the same index again without looping.
    if (index < 0 || index >= count() || index == _current) return;
    _current = index;
    update();
    emit currentChanged(index);
}

QSize SegmentedButton::sizeHint() const {
    const QFontMetrics fm(ThemeController::current().text.labelLarge.font(QApplication::font()));
    int widest = 0;
    for (const auto& l : _labels) widest = std::max(widest, fm.horizontalAdvance(l));
    // Every segment gets the widest label plus 64 pixels, which leaves room for the check mark and
    // its gap (26) and some margin. Two labels, the widest being 80, give 2 * 144 = 288.
    return {count() * (widest + 64), 40};
}

QRect SegmentedButton::segmentRect(int index) const {
    const int w = count() > 0 ? width() / count() : width();
    const int x = index * w;
    // The last segment absorbs the remainder of the integer division: 200 pixels in three segments
    // give 66, 66 and 68, leaving no dead strip at the right.
    return {x, 0, index == count() - 1 ? width() - x : w, height()};
}

void SegmentedButton::paintEvent(QPaintEvent*) {
    const auto& theme = ThemeController::current();
    const auto& c = theme.colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside the
    // widget.
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(outer, 20, 20);
    p.save();
    // Clips the highlight to the rounded shape, since an end segment's rectangle would spill over
    // the corners. The clip is lifted before the outline is drawn, or it would cut off the outer
    // half of the stroke.
    p.setClipPath(shape);
    p.fillRect(segmentRect(_current), c.secondaryContainer);
    p.restore();
    p.setPen(QPen(c.outline, 1));
    p.drawPath(shape);
    for (int i = 1; i < count(); ++i) {
        const int x = segmentRect(i).left();
        p.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, height()));
    }
    const QFont font = theme.text.labelLarge.font(QApplication::font());
    for (int i = 0; i < count(); ++i) {
        const QRect r = segmentRect(i);
        const bool on = i == _current;
        const QColor fg = on ? c.onSecondaryContainer : c.onSurface;
        const QFontMetrics fm(font);
        const int textW = fm.horizontalAdvance(_labels[i]);
        const int iconW = on ? 18 + 8 : 0;
        // Centres check mark and label together. With the segment centre at 50 and a label of 40,
        // an unchosen label starts at 30; when chosen, the mark starts at 17 and the label at 43.
        int x = r.center().x() - (textW + iconW) / 2;
        if (on) {
            p.setFont(MaterialIcons::font(18));
            p.setPen(fg);
            p.drawText(QRect(x, (height() - 18) / 2, 18, 18), Qt::AlignCenter, MaterialIcons::glyph("check"));
            x += iconW;
        }
        p.setFont(font);
        p.setPen(fg);
        p.drawText(QRect(x, 0, textW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, _labels[i]);
    }
}

void SegmentedButton::mouseReleaseEvent(QMouseEvent* event) {
    for (int i = 0; i < count(); ++i) {
        // A release after dragging off the widget hits no segment and leaves the choice as it was.
        if (segmentRect(i).contains(event->position().toPoint())) {
            setCurrentIndex(i);
            return;
        }
    }
}

}  // namespace qv::ui
