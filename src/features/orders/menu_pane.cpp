/*
 * Shows the menu as a search field, a row of category chips and a grid of product tiles, and hands
 * taps to the callbacks in _actions. Watched providers bring the categories, the sold-out set and
 * the service profile, while setState() brings the selected category and the order's lines from
 * the owner. subscribeProducts() picks the product stream to follow and rebuild() redraws from the
 * members. Where that pick may change, subscribeProducts() runs before rebuild(), so that the
 * tiles are not drawn from the former list.
 */
#include "features/orders/menu_pane.h"

#include "core/di/container.h"
#include "core/domain/status_words.h"
#include "core/providers/shell_providers.h"
#include "features/orders/catalog_providers.h"
#include "features/orders/floor_providers.h"
#include "features/orders/product_tile.h"
#include "ui/kit/chip.h"
#include "ui/kit/keyed_children.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"
#include "ui/kit/tile_grid_layout.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qv {

MenuPane::MenuPane(Container& container, Actions actions, QWidget* parent)
    : QWidget(parent), _container(container), _actions(std::move(actions)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _noMenu = new ui::Text(QStringLiteral("El menú aún no se ha descargado en este dispositivo."), TextRole::BodyLarge);
    _noMenu->setAlignment(Qt::AlignCenter);
    _noMenu->setWordWrap(true);
    _noMenu->setColorRole(ColorRole::OnSurfaceVariant);
    column->addWidget(_noMenu, 1);

    _menu = new QWidget;
    auto* menuColumn = new QVBoxLayout(_menu);
    menuColumn->setContentsMargins(0, 12, 0, 0);
    menuColumn->setSpacing(8);
    _search = new ui::TextField;
    _search->setLeadingIcon(QStringLiteral("search"));
    _search->setClearButton(true, QStringLiteral("Borrar búsqueda"));
    connect(_search, &ui::TextField::textChanged, this, [this](const QString& t) { onSearchEdited(t); });
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->addWidget(_search);
    menuColumn->addLayout(searchRow);

    auto* chipsHost = new QWidget;
    _chipRow = new QHBoxLayout(chipsHost);
    _chipRow->setContentsMargins(16, 0, 16, 0);
    _chipRow->setSpacing(8);
    _allChip = new ui::Chip(QStringLiteral("Todo"), ui::Chip::Kind::Choice);
    connect(_allChip, &QAbstractButton::clicked, this, [this] {
        // The text is cleared before the callback, so the search has ended by the time the owner
        // hears of the new category. The category chips do the same.
        _search->setText(QString());
        if (_actions.selectCategory) _actions.selectCategory(std::nullopt);
    });
    _chipRow->addWidget(_allChip);
    // The stretch stays last: rebuild() inserts the category chips from index 1, between the first
    // chip and this stretch.
    _chipRow->addStretch();
    auto* chipsScroll = new QScrollArea;
    chipsScroll->setWidget(chipsHost);
    chipsScroll->setWidgetResizable(true);
    chipsScroll->setFrameShape(QFrame::NoFrame);
    chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipsScroll->setFixedHeight(_allChip->sizeHint().height() + 12);
    menuColumn->addWidget(chipsScroll);

    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 4, 16, 16);
    bodyColumn->setSpacing(12);
    _empty = new ui::Text(QString(), TextRole::BodyLarge);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    _empty->setColorRole(ColorRole::OnSurfaceVariant);
    bodyColumn->addWidget(_empty);
    _gridHost = new QWidget;
    _grid = new ui::TileGridLayout(ProductTile::maxWidth, ProductTile::aspectRatio, 12, _gridHost);
    _grid->setContentsMargins(0, 0, 0, 0);
    _tiles = std::make_unique<ui::KeyedChildren<qint64, ProductTile>>(_grid);
    bodyColumn->addWidget(_gridHost);
    auto* hint = new ui::Text(QStringLiteral("Mantén presionado un platillo para agregar una nota o cambiar la cantidad."),
                              TextRole::BodySmall);
    hint->setColorRole(ColorRole::OnSurfaceVariant);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    bodyColumn->addWidget(hint);
    bodyColumn->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    menuColumn->addWidget(scroll, 1);
    column->addWidget(_menu, 1);

    _container.watch(categoriesProvider, this, [this](const AsyncValue<QList<db::Category>>& v) {
        // A state without a value keeps the last categories, so the menu does not vanish while
        // there is nothing new to show.
        if (const auto* c = v.valueOrNull()) _categories = *c;
        // The selected category counts only while it is in this list, so a new list can change
        // which products to follow.
        subscribeProducts();
        rebuild();
    });
    _container.watch(soldOutProvider, this, [this](const AsyncValue<QSet<qint64>>& v) {
        _soldOut = v.valueOr({});
        rebuild();
    });
    _container.watch(serviceProfileProvider, this, [this](const AsyncValue<ServiceProfile>& v) {
        _profile = v.valueOr(ServiceProfile{});
        _search->setHint(QStringLiteral("Buscar ") + _profile.item);
    });
    // Starts the product stream without waiting for a category list. If a watch above has already
    // chosen the same stream, the key matches and the call returns at once.
    subscribeProducts();
    rebuild();
}

MenuPane::~MenuPane() = default;

void MenuPane::setState(std::optional<qint64> selectedCategory, const QList<db::OrderItem>& lines) {
    // Compared before _selected is overwritten. New order lines alone change the quantities on the
    // tiles and need no other product stream.
    const bool categoryChanged = selectedCategory != _selected;
    _selected = selectedCategory;
    _lines = lines;
    if (categoryChanged) subscribeProducts();
    rebuild();
}

// The selected category if it is among the active ones, else nothing, which means all products.
// With 5 selected and only 1 and 2 active, the pane behaves as if no category were chosen.
std::optional<qint64> MenuPane::effectiveCategory() const {
    if (!_selected || !_categories) return std::nullopt;
    for (const auto& c : *_categories) {
        if (c.id == *_selected) return _selected;
    }
    return std::nullopt;
}

void MenuPane::onSearchEdited(const QString& text) {
    _searchText = text;
    subscribeProducts();
    rebuild();
}

void MenuPane::subscribeProducts() {
    const QString trimmed = _searchText.trimmed();
    const auto category = effectiveCategory();
    // The key names the stream: "s:" and the text for a search, "a" for all, "c:4" for category 4.
    // The prefix keeps a search for "a" apart from the list of all. A search wins over the
    // category, and since the text is trimmed, typing a space at its end keeps the current stream.
    QString key;
    if (isSearch(trimmed)) {
        key = QStringLiteral("s:") + trimmed;
    } else if (!category) {
        key = QStringLiteral("a");
    } else {
        key = QStringLiteral("c:%1").arg(*category);
    }
    if (key == _productsKey) return;
    _productsKey = key;
    // The former choice's products go at once; the list stays empty until the new stream has a
    // value.
    _products.clear();
    auto onProducts = [this](const AsyncValue<QList<db::Product>>& v) {
        _products = v.valueOr({});
        rebuild();
    };
    // Replacing the subscription lets the previous search's query go.
    if (isSearch(trimmed)) {
        _productsSub = _container.listen(productSearchProvider(trimmed), onProducts);
    } else if (!category) {
        _productsSub = _container.listen(allProductsProvider, onProducts);
    } else {
        _productsSub = _container.listen(productsProvider(*category), onProducts);
    }
}

void MenuPane::rebuild() {
    // Categories that have not arrived and an empty list are treated alike: the notice takes the
    // place of the menu.
    const bool hasMenu = _categories && !_categories->isEmpty();
    _noMenu->setVisible(!hasMenu);
    _menu->setVisible(hasMenu);
    // Chips and tiles are left as they were, hidden, until categories exist.
    if (!hasMenu) return;

    const QString trimmed = _searchText.trimmed();
    const bool searching = isSearch(trimmed);
    const auto category = effectiveCategory();

    // Chips follow the active categories.
    QHash<qint64, ui::Chip*> keep;
    // Index 0 belongs to the chip for all products.
    int index = 1;
    for (const auto& c : *_categories) {
        ui::Chip* chip = _chips.value(c.id);
        if (!chip) {
            chip = new ui::Chip(c.name, ui::Chip::Kind::Choice);
            const qint64 id = c.id;
            connect(chip, &QAbstractButton::clicked, this, [this, id] {
                _search->setText(QString());
                if (_actions.selectCategory) _actions.selectCategory(id);
            });
        }
        // A chip is kept by category id, so a renamed category needs its text set again.
        chip->setText(c.name);
        // Moves a chip only when it is out of place; a new one has index -1 and is always
        // inserted. When the order 1, 2 becomes 2, 1, chip 2 moves to index 1, which pushes chip 1
        // to index 2, where it can stay.
        if (_chipRow->indexOf(chip) != index) {
            _chipRow->removeWidget(chip);
            _chipRow->insertWidget(index, chip);
        }
        keep.insert(c.id, chip);
        ++index;
    }
    for (auto it = _chips.begin(); it != _chips.end(); ++it) {
        if (!keep.contains(it.key())) {
            _chipRow->removeWidget(it.value());
            // Deleted later and not at once, because a rebuild may be running inside this chip's
            // own clicked signal.
            it.value()->deleteLater();
        }
    }
    _chips = keep;
    _allChip->setSelected(!searching && !category);
    // While searching no chip is selected. An empty category equals no key, so then only the chip
    // for all products can be.
    for (auto it = _chips.begin(); it != _chips.end(); ++it) it.value()->setSelected(!searching && category == it.key());

    QHash<qint64, int> palette;
    // The palette number is the category's position in the sorted list: the third one gets 2.
    for (int i = 0; i < _categories->size(); ++i) palette.insert((*_categories)[i].id, i);
    QHash<qint64, double> quantities;
    for (const auto& l : _lines) {
        // Lines of the same product add up, so 2 and 1 show as 3; lines with the status anulado
        // are left out.
        if (l.status != lineStatus::anulado) quantities[l.productId] += l.quantity;
    }

    if (_products.isEmpty()) {
        _empty->setText(searching ? QStringLiteral("Ningún platillo coincide con \"%1\".").arg(trimmed)
                                  : QStringLiteral("Esta categoría no tiene platillos a la venta."));
    }
    _empty->setVisible(_products.isEmpty());
    _gridHost->setVisible(!_products.isEmpty());
    _tiles->update(
        _products, [](const db::Product& p) { return p.id; },
        [this](const db::Product&) {
            auto* tile = new ProductTile;
            // The handlers use the product that the signal carries and read _soldOut and _actions
            // at the time of the tap, so a tile needs no new connections when these change.
            connect(tile, &ProductTile::tapped, this, [this](const db::Product& p) {
                // A sold-out tile still takes taps, but they lead to a notice instead of an order
                // line; a long press is handled the same way.
                if (_soldOut.contains(p.id)) {
                    if (_actions.notify) _actions.notify(p.name + QStringLiteral(" se agotó por hoy."));
                } else if (_actions.add) {
                    _actions.add(p);
                }
            });
            connect(tile, &ProductTile::pressedLong, this, [this](const db::Product& p) {
                if (_soldOut.contains(p.id)) {
                    if (_actions.notify) _actions.notify(p.name + QStringLiteral(" se agotó por hoy."));
                } else if (_actions.addWithOptions) {
                    _actions.addWithOptions(p);
                }
            });
            return tile;
        },
        [&](ProductTile* tile, const db::Product& p) {
            // palette and quantities are locals captured by reference, so this function may run
            // only during the update() call. A product whose category is not listed gets palette
            // number 0.
            tile->set(p, palette.value(p.categoryId, 0), quantities.value(p.id, 0), _soldOut.contains(p.id));
        });
}

// Without an id this is the chip for all products; an id that has no chip gives null.
ui::Chip* MenuPane::categoryChip(std::optional<qint64> categoryId) const {
    return categoryId ? _chips.value(*categoryId) : _allChip;
}

ProductTile* MenuPane::tile(qint64 productId) const { return _tiles->find(productId); }

int MenuPane::tileCount() const { return _tiles->size(); }

// The ids in the order the stream gave them, the same list that rebuild() hands to the tiles.
QList<qint64> MenuPane::shownProductIds() const {
    QList<qint64> ids;
    for (const auto& p : _products) ids << p.id;
    return ids;
}

}  // namespace qv
