/*
 * Runs the catalog queries against a database filled with demo products and checks which rows they
 * return and in what order. Two tests also look at the life of provider entries: an entry is
 * dropped some time after its last reader lets go, and the next read queries the database afresh.
 * Rows are inserted or changed with await before the read that should see them.
 */
#include "features/orders/catalog_providers.h"

#include "orders_fixture.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Waits for the first data of a stream entry and gives the product names.
template <class P>
QStringList names(Floor& floor, const P& provider) {
    const auto products = await(floor.container->future(provider));
    QStringList out;
    for (const auto& p : products) out << p.name;
    return out;
}

// The id doubles as the SKU suffix, so 50 gives X-50 and rows added with different ids do not
// share a SKU.
void addProduct(Floor& floor, qint64 id, qint64 category, const QString& name, bool active = true) {
    auto c = db::ProductsCompanion::insert({.categoryId = category,
                                            .sku = QStringLiteral("X-%1").arg(id),
                                            .name = name,
                                            .priceCents = 1000,
                                            .taxRatePercent = 15});
    c.id = id;
    c.isActive = active;
    await(floor.db().insert(floor.db().products(), c));
}

}  // namespace

TEST(CatalogProviders, SearchBindsTheTextAndKeepsPatternSymbols) {
    Floor floor;
    floor.seedDemo();
    addProduct(floor, 50, 1, "Té \"helado\"");
    addProduct(floor, 51, 1, "Promo 2x1 50% off");
    addProduct(floor, 52, 1, "Combo_familiar");
    addProduct(floor, 53, 1, "O'Brien burger");
    addProduct(floor, 54, 1, "Papas inactivas", false);
    // An empty expected list means no match. "PAPAS" must find only "Papas fritas", as product 54
    // matches the text but is inactive. "o_f" finds the promo through "off": o, any one character,
    // f.
    const struct {
        const char* text;
        QStringList expected;
    } cases[] = {
        {"café", {"Café americano", "Café con leche"}},
        {"PAPAS", {"Papas fritas"}},
        {"\"helado\"", {"Té \"helado\""}},
        {"50%", {"Promo 2x1 50% off"}},
        {"o_f", {"Combo_familiar", "Promo 2x1 50% off"}},  // "_" still stands for any one character
        {"O'Brien", {"O'Brien burger"}},
        {"'; DROP TABLE products; --", {}},
        {"zzz", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(names(floor, productSearchProvider(QString::fromUtf8(c.text))), c.expected) << c.text;
    // The products survived the hostile text.
    EXPECT_EQ(await(floor.db().count(floor.db().products())), 15);
}

TEST(CatalogProviders, InactiveCategoryHidesFromTheMenuButNotFromSearch) {
    Floor floor;
    floor.seedDemo();
    const auto& cats = floor.db().categories();
    // Switching off the category leaves its products' own rows alone, which is why a search still
    // finds the beer while the full list drops to five.
    await(floor.db().update(cats, cats.id.equals(qint64(3)), db::CategoriesCompanion{.isActive = false}));
    const QStringList all = names(floor, allProductsProvider);
    EXPECT_EQ(all.first(), "Anafre de frijoles");
    EXPECT_FALSE(all.contains("Cerveza nacional"));
    EXPECT_EQ(all.size(), 5);
    EXPECT_EQ(names(floor, productSearchProvider("cerveza")), QStringList{"Cerveza nacional"});
    EXPECT_EQ(names(floor, productsProvider(2)),
              (QStringList{"Baleada especial", "Hamburguesa clásica", "Pollo a la plancha"}));
}

TEST(CatalogProviders, ModifierGroupsAreReadAgainAfterTheLastReaderLetGo) {
    Floor floor;
    floor.seedDemo();
    auto groups = await(floor.container->future(productModifiersProvider(3)));
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].group.name, "Término de la carne");
    EXPECT_EQ(groups[0].options.size(), 3);
    EXPECT_EQ(groups[1].options[1].name, "Aguacate");

    // No groups yet for the coffee; a sync brings one whose options are all inactive.
    EXPECT_TRUE(await(floor.container->future(productModifiersProvider(6))).isEmpty());
    // Without this wait the second read could be served by the entry still alive with its empty
    // list, and the new group would not show.
    ASSERT_TRUE(waitUntil([&] { return !floor.container->isBuilt(productModifiersProvider(6)); }));
    await(floor.db().insert(floor.db().modifierGroups(), db::ModifierGroupsCompanion{.id = 9, .name = QString("Leche")}));
    auto m = db::ModifiersCompanion::insert({.groupId = 9, .name = QString("Deslactosada")});
    m.isActive = false;
    await(floor.db().insert(floor.db().modifiers(), m));
    await(floor.db().insert(floor.db().productModifierGroups(),
                            db::ProductModifierGroupsCompanion::insert({.productId = 6, .groupId = 9})));
    groups = await(floor.container->future(productModifiersProvider(6)));
    ASSERT_EQ(groups.size(), 1);
    // The group is kept though it has no active option, so callers must expect an empty options
    // list.
    EXPECT_TRUE(groups[0].options.isEmpty());
}

TEST(CatalogProviders, SearchEntriesAreReleasedWhenNobodyWatches) {
    Floor floor;
    floor.seedDemo();
    {
        // The subscription ends with this block, which leaves the entry without a reader.
        auto sub = floor.container->listen(productSearchProvider("pa"), [](const auto&) {});
        EXPECT_TRUE(floor.container->isBuilt(productSearchProvider("pa")));
    }
    EXPECT_TRUE(waitUntil([&] { return !floor.container->isBuilt(productSearchProvider("pa")); }));
}
