/*
 * Paints the whole button itself, circle and icon, with colours read from the current theme at
 * each paint, so a repaint is enough to follow a theme change.
 */
#include "features/customer/filled_icon_button.h"

#include "ui/kit/material_icons.h"
#include "ui/theme/theme_controller.h"

#include <QPainter>

namespace qv::customer {

FilledIconButton::FilledIconButton(const QString& iconName, const QString& tooltip, QWidget* parent)
    : ui::IconButton(iconName, tooltip, parent), _icon(iconName) {}

void FilledIconButton::paintEvent(QPaintEvent*) {
    const auto& colors = ThemeController::current().colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor fill = isEnabled() ? colors.primary : colors.onSurface;
    if (!isEnabled()) fill.setAlphaF(0.12f);
    // Darkens whichever fill was chosen above and keeps its alpha.
    if (isDown()) fill = fill.darker(115);
    p.setBrush(fill);
    // One pixel of inset keeps the smoothed edge inside the widget: 40 pixels wide gives a 38
    // pixel circle.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    QColor ink = isEnabled() ? colors.onPrimary : colors.onSurface;
    if (!isEnabled()) ink.setAlphaF(0.38f);
    const int size = iconSize().width();
    // Centres the icon: width 40 and size 24 start it at 8.
    p.drawPixmap((width() - size) / 2, (height() - size) / 2,
                 ui::MaterialIcons::pixmap(_icon, ink, size, devicePixelRatioF()));
}

}  // namespace qv::customer
