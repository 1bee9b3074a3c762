#pragma once

#include <QLayout>
#include <QList>

namespace qv::ui {

// Lays items left to right at their size hints, wrapping to a new row when the width runs out;
// `hSpacing` between items of a row, `vSpacing` between rows. The height for a width is kept until
// an item changes (the layout is invalidated), so the views above it may ask as often as they like.
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit FlowLayout(QWidget* parent = nullptr, int hSpacing = 12, int vSpacing = 12);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    void insertWidget(int index, QWidget* widget);
    int count() const override { return static_cast<int>(_items.size()); }
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

    int horizontalSpacing() const { return _h; }
    int verticalSpacing() const { return _v; }

private:
    int place(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> _items;
    int _h, _v;
    mutable int _hfwWidth = -1;
    mutable int _hfwHeight = 0;
};

}  // namespace qv::ui
