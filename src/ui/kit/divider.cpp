/*
 * Fills a strip with the theme's divider colour, fixed in thickness and expanding along its
 * orientation.
 */
#include "ui/kit/divider.h"

#include "ui/theme/theme_controller.h"

#include <QPainter>

namespace qv::ui {

Divider::Divider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), _orientation(orientation) {
    const int space = ThemeController::current().divider.space;
    if (orientation == Qt::Horizontal) {
        setFixedHeight(space);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(space);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    ThemeController::onChange(this, [this] { update(); });
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The whole widget is filled, so the theme's space value is also the thickness drawn.
    p.fillRect(rect(), ThemeController::current().divider.color);
}

}  // namespace qv::ui
