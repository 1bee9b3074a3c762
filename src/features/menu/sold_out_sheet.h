#pragma once

#include "core/data/local/app_database.h"
#include "ui/kit/bottom_sheet.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <memory>

class QVBoxLayout;

namespace qv {

class Container;

namespace ui {
class Switch;
class TextField;
template <class Key, class W>
class KeyedChildren;
}  // namespace ui

// The dishes that ran out today: one switch per product of the menu, the marked ones first.
class SoldOutSheet : public ui::BottomSheet {
    Q_OBJECT
public:
    explicit SoldOutSheet(Container& container, QWidget* parent = nullptr);
    ~SoldOutSheet() override;

    // Marked first, then the others; each group by name in character-code order; filtered by
    // the (trimmed) search text without regard to case.
    static QList<db::Product> arrange(const QList<db::Product>& products, const QSet<qint64>& soldOut,
                                      const QString& search);

    ui::TextField* searchField() const { return _search; }
    ui::Switch* productSwitch(qint64 productId) const;
    QList<qint64> listedIds() const;
    // Marks or unmarks a product, as its switch does.
    void setSoldOut(qint64 productId, bool soldOut);

protected:
    void placeIn(const QRect& area) override;

private:
    void rebuild();

    Container& _container;
    QList<db::Product> _products;
    QSet<qint64> _soldOut;
    QString _searchText;
    QList<qint64> _listed;
    ui::TextField* _search;
    QVBoxLayout* _rows;
    std::unique_ptr<ui::KeyedChildren<qint64, QWidget>> _keyed;
};

}  // namespace qv
