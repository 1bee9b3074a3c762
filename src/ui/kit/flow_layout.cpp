/*
 * Arranges items in wrapping rows and reports the height they need. place() does both the
 * measuring and the arranging, so the height promised to the parent and the final positions follow
 * one wrapping rule. The last measured height is cached for its width until the items or the
 * layout change.
 */
#include "ui/kit/flow_layout.h"

#include <QWidget>

namespace qv::ui {

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing) : QLayout(parent), _h(hSpacing), _v(vSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    _items.append(item);
    invalidate();
}

void FlowLayout::insertWidget(int index, QWidget* widget) {
    // Takes the widget out of a layout it already sits in and reparents it before a new item wraps
    // it.
    addChildWidget(widget);
    _items.insert(qBound(0, index, static_cast<int>(_items.size())), new QWidgetItem(widget));
    invalidate();
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= _items.size()) return nullptr;
    _hfwWidth = -1;
    return _items.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const {
    if (width != _hfwWidth) {
        _hfwHeight = place(QRect(0, 0, width, 0), false);
        _hfwWidth = width;
    }
    return _hfwHeight;
}

void FlowLayout::invalidate() {
    _hfwWidth = -1;
    QLayout::invalidate();
}

QSize FlowLayout::sizeHint() const { return minimumSize(); }

QSize FlowLayout::minimumSize() const {
    QSize size;
    // Items can wrap onto separate rows, so the widest single one sets the minimum width.
    for (auto* item : _items) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    place(rect, true);
}

int FlowLayout::place(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (auto* item : _items) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
        // QRect::right() is one less than the true edge, hence the + 1. With width 200, spacing 12
        // and items 90 wide, the second ends at 192 and stays; the third would start at 204 and
        // wraps.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + _v;
            rowHeight = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + _h;
        rowHeight = std::max(rowHeight, hint.height());
    }
    return y + rowHeight - rect.y() + m.bottom();
}

}  // namespace qv::ui
