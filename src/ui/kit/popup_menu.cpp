/*
 * Computes a global position from the menu's size hint, flipping to the anchor's other side before
 * clamping to the window.
 */
#include "ui/kit/popup_menu.h"

#include <QMenu>
#include <QWidget>

#include <algorithm>

namespace qv::ui {

void popupMenu(QMenu* menu, QWidget* anchor) {
    const QSize size = menu->sizeHint();
    const QWidget* window = anchor->window();
    const QRect inside(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QRect a(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    int x = a.left();
    if (x + size.width() > inside.right() + 1) x = a.right() + 1 - size.width();
    // The inner max keeps the clamp range valid when the menu is wider than the window; its left
    // edge then stays visible. The + 1 is needed because QRect::right() is left + width - 1.
    x = std::clamp(x, inside.left(), std::max(inside.left(), inside.right() + 1 - size.width()));
    int y = a.bottom() + 1;
    if (y + size.height() > inside.bottom() + 1) y = a.top() - size.height();
    y = std::max(y, inside.top());
    menu->popup(QPoint(x, y));
}

}  // namespace qv::ui
