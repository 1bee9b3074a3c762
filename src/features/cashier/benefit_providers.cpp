/*
 * Connects the benefits panel to its live data: the order row comes from a query on the local
 * database, the discounts and settings from the benefits repository.
 */
#include "features/cashier/benefit_providers.h"

#include "core/providers/core_providers.h"
#include "core/providers/shell_providers.h"

namespace qv {

// Keyed by order id, which the query uses as its filter.
const StreamProviderFamily<std::optional<db::Order>, QString> orderRowProvider{
    "orderRow", [](Ref& ref, QString orderId) {
        const db::AppDatabase& db = ref.watch(databaseProvider);
        const db::OrdersTable& orders = db.orders();
        return db.watchSingleOrNull(db::select(orders).where(orders.id.equals(orderId)));
    }};

const StreamProviderFamily<QList<AppliedDiscount>, QString> orderDiscountsProvider{
    "orderDiscounts",
    [](Ref& ref, QString orderId) { return ref.watch(benefitsRepositoryProvider).watchDiscounts(orderId); }};

// No family, as the settings do not depend on an order.
const StreamProvider<BenefitSettings> benefitSettingsProvider{
    "benefitSettings", [](Ref& ref) { return ref.watch(benefitsRepositoryProvider).watchSettings(); }};

}  // namespace qv
