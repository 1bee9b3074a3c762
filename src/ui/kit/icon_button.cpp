/*
 * Shows a Material icon as a square tool button of fixed size. Setters, enabled changes and theme
 * changes lead to refresh(), which makes a new icon because colour and size are given at its
 * creation.
 */
#include "ui/kit/icon_button.h"

#include "ui/kit/material_icons.h"
#include "ui/theme/theme_controller.h"

#include <QEvent>

namespace qv::ui {

IconButton::IconButton(const QString& iconName, const QString& tooltip, QWidget* parent)
    : QToolButton(parent), _iconName(iconName) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
    refresh();
    ThemeController::onChange(this, [this] { refresh(); });
}

void IconButton::setIconName(const QString& name) {
    _iconName = name;
    refresh();
}

void IconButton::setIconColor(std::optional<QColor> color) {
    _color = color;
    refresh();
}

void IconButton::setIconPixelSize(int size) {
    _size = size;
    refresh();
}

void IconButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) refresh();
}

void IconButton::refresh() {
    const auto& t = ThemeController::current();
    QColor c = _color ? *_color : t.colors.onSurfaceVariant;
    // The disabled look overrides a custom colour too, but _color is kept and returns once the
    // button is enabled.
    if (!isEnabled()) {
        c = t.colors.onSurface;
        c.setAlphaF(0.38f);
    }
    setIcon(MaterialIcons::icon(_iconName, c, _size));
    setIconSize(QSize(_size, _size));
    // Adds 8 pixels on each side: an icon size of 24 gives a 40 x 40 button.
    setFixedSize(_size + 16, _size + 16);
}

}  // namespace qv::ui
