#pragma once

#include "core/async/stream.h"
#include "core/data/local/app_database.h"
#include "core/domain/service_profile.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;

namespace qv {

class Container;
class ProductTile;

namespace ui {
class Chip;
class Text;
class TextField;
class TileGridLayout;
template <class Key, class W>
class KeyedChildren;
}  // namespace ui

// The menu side of the order screen: category chips, the search field and the grid of dishes.
class MenuPane : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(std::optional<qint64>)> selectCategory;
        std::function<void(const db::Product&)> add;
        std::function<void(const db::Product&)> addWithOptions;
        std::function<void(const QString&)> notify;
    };

    MenuPane(Container& container, Actions actions, QWidget* parent = nullptr);
    ~MenuPane() override;

    // The screen's selected category and the order's lines (for the quantities on the tiles).
    void setState(std::optional<qint64> selectedCategory, const QList<db::OrderItem>& lines);

    // Searching when the trimmed text has two characters or more.
    static bool isSearch(const QString& text) { return text.trimmed().size() >= 2; }

    ui::TextField* searchField() const { return _search; }
    // The chip of a category; null for "Todo".
    ui::Chip* categoryChip(std::optional<qint64> categoryId) const;
    ProductTile* tile(qint64 productId) const;
    int tileCount() const;
    ui::Text* emptyText() const { return _empty; }
    ui::Text* noMenuText() const { return _noMenu; }
    std::optional<qint64> effectiveCategory() const;
    QList<qint64> shownProductIds() const;

private:
    void onSearchEdited(const QString& text);
    void subscribeProducts();
    void rebuild();

    Container& _container;
    Actions _actions;
    std::optional<qint64> _selected;
    QList<db::OrderItem> _lines;
    QString _searchText;
    std::optional<QList<db::Category>> _categories;
    QList<db::Product> _products;
    QSet<qint64> _soldOut;
    ServiceProfile _profile;
    QString _productsKey;  // which products are watched now
    Subscription _productsSub;

    ui::Text* _noMenu;
    QWidget* _menu;
    ui::TextField* _search;
    QHBoxLayout* _chipRow;
    ui::Chip* _allChip;
    QHash<qint64, ui::Chip*> _chips;
    ui::Text* _empty;
    QWidget* _gridHost;
    ui::TileGridLayout* _grid;
    std::unique_ptr<ui::KeyedChildren<qint64, ProductTile>> _tiles;
};

}  // namespace qv
