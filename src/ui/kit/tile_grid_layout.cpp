/*
 * Derives a grid from the width alone: first the columns, then the tile size, then the positions.
 * place() serves both heightForWidth(), which only measures, and setGeometry(), which moves the
 * items, so the height announced and the height used agree.
 */
#include "ui/kit/tile_grid_layout.h"

#include <QWidget>

#include <cmath>

namespace qv::ui {

TileGridLayout::TileGridLayout(int maxTileWidth, double aspectRatio, int spacing, QWidget* parent)
    : QLayout(parent), _maxTile(maxTileWidth), _aspect(aspectRatio), _spacing(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items and has to delete them itself; the widgets they wrap belong to their
// parent widget.
TileGridLayout::~TileGridLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void TileGridLayout::addItem(QLayoutItem* item) { _items.append(item); }

void TileGridLayout::insertWidget(int index, QWidget* widget) {
    addChildWidget(widget);
    // An index outside the list is clamped: a negative one inserts at the front, one too large at
    // the end.
    _items.insert(qBound(0, index, static_cast<int>(_items.size())), new QWidgetItem(widget));
    invalidate();
}

QLayoutItem* TileGridLayout::takeAt(int index) {
    // Null marks the end for loops such as the destructor's. An item that is returned belongs to
    // the caller.
    if (index < 0 || index >= _items.size()) return nullptr;
    return _items.takeAt(index);
}

int TileGridLayout::columnCount(int width) const {
    const QMargins m = contentsMargins();
    const double usable = std::max(0, width - m.left() - m.right());
    // With tiles of 200 and spacing 12, a width of 640 gives 640 / 212 = 3.02, so 4 columns of
    // (640 - 36) / 4 = 151. The floor of 1 keeps the later divisions valid at zero width.
    return std::max(1, static_cast<int>(std::ceil(usable / (_maxTile + _spacing))));
}

QSizeF TileGridLayout::tileSize(int width) const {
    const QMargins m = contentsMargins();
    const double usable = std::max(0, width - m.left() - m.right());
    const int columns = columnCount(width);
    const double w = std::max(0.0, (usable - _spacing * (columns - 1)) / columns);
    return {w, w / _aspect};
}

int TileGridLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }

QSize TileGridLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    // Room for exactly two tiles of full width: 412 in that example.
    const int w = _maxTile * 2 + _spacing + m.left() + m.right();
    return {w, heightForWidth(w)};
}

QSize TileGridLayout::minimumSize() const {
    const QMargins m = contentsMargins();
    return {m.left() + m.right() + 1, m.top() + m.bottom()};
}

void TileGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    place(rect, true);
}

int TileGridLayout::place(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const int columns = columnCount(rect.width());
    const QSizeF tile = tileSize(rect.width());
    int index = 0;
    for (auto* item : _items) {
        // A hidden widget's item is skipped without advancing the index, so the tiles after it
        // close the gap.
        if (item->isEmpty()) continue;
        const int row = index / columns;
        const int col = index % columns;
        if (apply) {
            const double x = rect.x() + m.left() + col * (tile.width() + _spacing);
            const double y = rect.y() + m.top() + row * (tile.height() + _spacing);
            const QRectF r(x, y, tile.width(), tile.height());
            // Round the edges, not the sizes, so tiles meet the spacing exactly.
            item->setGeometry(QRect(QPoint(qRound(r.left()), qRound(r.top())),
                                    QPoint(qRound(r.right()) - 1, qRound(r.bottom()) - 1)));
        }
        ++index;
    }
    // Rounds up: 7 tiles in 3 columns give 9 / 3 = 3 rows. No tiles give 0 rows, and the height is
    // just the margins.
    const int rows = (index + columns - 1) / columns;
    const double height = rows == 0 ? 0 : rows * tile.height() + (rows - 1) * _spacing;
    return qRound(height) + m.top() + m.bottom();
}

}  // namespace qv::ui
