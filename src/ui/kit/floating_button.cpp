/*
 * Paints an icon and optional label on a rounded face with a shadow, and resizes itself to its
 * hint at construction and on theme changes. The offsets and label font in sizeHint() and
 * paintEvent() must stay in step, or the label no longer fits its face.
 */
#include "ui/kit/floating_button.h"

#include "ui/kit/material_icons.h"
#include "ui/theme/theme_controller.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace qv::ui {

FloatingButton::FloatingButton(const QString& iconName, const QString& label, QWidget* parent)
    : QAbstractButton(parent), _iconName(iconName) {
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    resize(sizeHint());
    ThemeController::onChange(this, [this] {
        resize(sizeHint());
        update();
    });
}

void FloatingButton::setIconName(const QString& name) {
    _iconName = name;
    update();
}

QSize FloatingButton::sizeHint() const {
    if (text().isEmpty()) return {56, 56};
    const QFontMetrics fm(ThemeController::current().text.labelLarge.font(QApplication::font()));
    // Start padding, icon, gap, label and end padding: a label 80 wide gives 16 + 24 + 12 + 80 +
    // 20 = 152.
    return {16 + 24 + 12 + fm.horizontalAdvance(text()) + 20, 56};
}

void FloatingButton::paintEvent(QPaintEvent*) {
    const auto& theme = ThemeController::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the shadow, drawn 1.5 lower. At height 56 the face runs from 1 to
    // 54 and the shadow ends at 55.5.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -2);
    QPainterPath shadow;
    shadow.addRoundedRect(r.translated(0, 1.5), theme.fab.radius, theme.fab.radius);
    p.fillPath(shadow, QColor(0, 0, 0, 40));
    QPainterPath path;
    path.addRoundedRect(r, theme.fab.radius, theme.fab.radius);
    p.fillPath(path, theme.fab.background);
    // Being pressed takes precedence over hover, as the pointer is usually over the button in both
    // cases.
    if (isDown() || underMouse()) {
        QColor layer = theme.fab.foreground;
        layer.setAlphaF(isDown() ? 0.12f : 0.08f);
        p.fillPath(path, layer);
    }
    p.setPen(theme.fab.foreground);
    p.setFont(MaterialIcons::font(24));
    if (text().isEmpty()) {
        p.drawText(r, Qt::AlignCenter, MaterialIcons::glyph(_iconName));
        return;
    }
    p.drawText(QRectF(r.left() + 16, r.top(), 24, r.height()), Qt::AlignCenter, MaterialIcons::glyph(_iconName));
    p.setFont(theme.text.labelLarge.font(QApplication::font()));
    p.drawText(QRectF(r.left() + 16 + 24 + 12, r.top(), r.width(), r.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace qv::ui
