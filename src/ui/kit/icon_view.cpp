/*
 * Paints one icon glyph centred in a fixed square. The setters store a value and ask for a
 * repaint, and paintEvent looks up glyph and colour afresh, so a theme change needs nothing but
 * update().
 */
#include "ui/kit/icon_view.h"

#include "ui/kit/content_color.h"
#include "ui/kit/material_icons.h"
#include "ui/theme/theme_controller.h"

#include <QPainter>

namespace qv::ui {

IconView::IconView(const QString& name, int size, QWidget* parent) : QWidget(parent), _name(name), _size(size) {
    setFixedSize(size, size);
    ThemeController::onChange(this, [this] { update(); });
}

void IconView::setIcon(const QString& name) {
    _name = name;
    update();
}

void IconView::setIconSize(int size) {
    _size = size;
    setFixedSize(size, size);
    update();
}

void IconView::setColorRole(std::optional<ColorRole> role) {
    _role = role;
    update();
}

void IconView::setColor(std::optional<QColor> color) {
    _color = color;
    update();
}

void IconView::paintEvent(QPaintEvent*) {
    const QString g = MaterialIcons::glyph(_name);
    if (g.isEmpty()) return;
    // An explicit colour wins over a role, and a role over the surrounding content colour. Passing
    // nullopt to either setter lets the next source in this order apply again.
    QColor c = _color ? *_color
               : _role ? ThemeController::current().colors.role(*_role)
                       : ContentColor::of(this);
    if (!isEnabled()) c.setAlphaF(0.38f);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(MaterialIcons::font(_size));
    p.setPen(c);
    p.drawText(rect(), Qt::AlignCenter, g);
}

}  // namespace qv::ui
