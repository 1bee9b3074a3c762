/*
 * Defines what the screens read of the tables and the menu, as queries on the local database. All
 * but one are streams that hand a select to the database's watch functions.
 * productModifiersProvider is instead a single read that joins links, groups and options in
 * memory. Each gets its database through databaseProvider.
 */
#include "features/orders/catalog_providers.h"

#include "core/providers/core_providers.h"

namespace qv {

using namespace db;

const StreamProvider<QList<DiningTable>> tablesProvider{"tables", [](Ref& ref) {
    const AppDatabase& d = ref.watch(databaseProvider);
    const auto& t = d.diningTables();
    return d.watch(select(t).orderBy({t.area.asc(), t.id.asc()}));
}};

const StreamProvider<QList<Category>> categoriesProvider{"categories", [](Ref& ref) {
    const AppDatabase& d = ref.watch(databaseProvider);
    const auto& c = d.categories();
    return d.watch(select(c).where(c.isActive.equals(true)).orderBy({c.sortOrder.asc()}));
}};

// Tests the product's own active flag and not its category's, unlike allProductsProvider.
const StreamProviderFamily<QList<Product>, qint64> productsProvider{"products", [](Ref& ref, qint64 categoryId) {
    const AppDatabase& d = ref.watch(databaseProvider);
    const auto& p = d.products();
    return d.watch(select(p)
                       .where(p.categoryId.equals(categoryId) && p.isActive.equals(true))
                       .orderBy({p.name.asc()}));
}};

// The text is used as given, so the caller trims it: a leading space would be searched for too. An
// empty text makes the pattern %%, which matches any name, up to the limit.
const StreamProviderFamily<QList<Product>, QString> productSearchProvider{
    "productSearch", [](Ref& ref, QString text) {
        const AppDatabase& d = ref.watch(databaseProvider);
        const auto& p = d.products();
        // The text is a bound value; % and _ in it keep their pattern meaning.
        return d.watch(select(p)
                           .where(p.isActive.equals(true) && p.name.like(QLatin1Char('%') + text + QLatin1Char('%')))
                           .orderBy({p.name.asc()})
                           .limit(productSearchLimit));
    }};

const StreamProvider<QList<Product>> allProductsProvider{"allProducts", [](Ref& ref) {
    const AppDatabase& d = ref.watch(databaseProvider);
    const auto& p = d.products();
    const auto& c = d.categories();
    // The mapper runs after this function has returned, so it keeps the table's address to read
    // the product columns out of each joined row.
    const ProductsTable* products = &p;
    // The inner join drops a product whose category row is absent, and the filter drops those of
    // inactive categories.
    return d
        .watchJoined(join(select(p)
                              .where(p.isActive.equals(true) && c.isActive.equals(true))
                              .orderBy({c.sortOrder.asc(), p.name.asc()}),
                          {innerJoin(c, c.id.equalsExp(p.categoryId))}))
        .map([products](const QList<JoinedRow>& rows) {
            QList<Product> out;
            out.reserve(rows.size());
            for (const auto& row : rows) out << row.read(*products);
            return out;
        });
}};

const FutureProviderFamily<QList<ModifierGroupOptions>, qint64> productModifiersProvider{
    "productModifiers", [](Ref& ref, qint64 productId) -> QCoro::Task<QList<ModifierGroupOptions>> {
        const AppDatabase& d = ref.watch(databaseProvider);
        // One transaction for the three reads, so links, options and groups come from the same
        // state of the catalogue.
        return d.transaction([productId](Tx& tx) {
            const AppDatabase& db = tx.db();
            const auto& links = db.productModifierGroups();
            QList<qint64> groupIds;
            for (const auto& l : tx.get(select(links).where(links.productId.equals(productId)))) groupIds << l.groupId;
            QList<ModifierGroupOptions> out;
            // A product without groups ends here, before any query with an empty id list.
            if (groupIds.isEmpty()) return out;
            const auto& groups = db.modifierGroups();
            const auto& mods = db.modifiers();
            // The options of all the groups come in one query, already sorted. Picking them out by
            // group below keeps that order: A1, B1, A2 gives group A its A1, A2.
            const auto options = tx.get(select(mods)
                                            .where(mods.groupId.isIn(groupIds) && mods.isActive.equals(true))
                                            .orderBy({mods.sortOrder.asc()}));
            for (const auto& g : tx.get(select(groups).where(groups.id.isIn(groupIds)))) {
                ModifierGroupOptions entry{g, {}};
                for (const auto& m : options) {
                    if (m.groupId == g.id) entry.options << m;
                }
                // A group with no active options is still returned, with an empty list.
                out << entry;
            }
            return out;
        });
    }};

}  // namespace qv
