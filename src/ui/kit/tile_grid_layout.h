#pragma once

#include <QLayout>
#include <QList>

namespace qv::ui {

// A grid of equal tiles: as many columns as fit with tiles at most `maxTileWidth` wide, tiles
// stretched to share the width, height = width / `aspectRatio`, `spacing` between tiles and
// the layout's margins around. Like a grid with a maximum cross-axis extent.
class TileGridLayout : public QLayout {
    Q_OBJECT
public:
    TileGridLayout(int maxTileWidth, double aspectRatio, int spacing = 12, QWidget* parent = nullptr);
    ~TileGridLayout() override;

    void addItem(QLayoutItem* item) override;
    void insertWidget(int index, QWidget* widget);
    int count() const override { return static_cast<int>(_items.size()); }
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    // For a total width (margins included): the number of columns and the tile size.
    int columnCount(int width) const;
    QSizeF tileSize(int width) const;

private:
    int place(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> _items;
    int _maxTile;
    double _aspect;
    int _spacing;
};

}  // namespace qv::ui
