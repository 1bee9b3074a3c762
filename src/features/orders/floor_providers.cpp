/*
 * Gives the screens their access to the kitchen and benefits repositories. The streams of ready
 * items, reservations and sold-out ids pass on what a repository watches, while the delivery
 * partners come straight from a database query.
 */
#include "features/orders/floor_providers.h"

#include "core/providers/core_providers.h"
#include "core/providers/shell_providers.h"

namespace qv {

const Provider<KitchenRepository> kitchenRepositoryProvider{"kitchenRepository", [](Ref& ref) {
    return std::make_shared<KitchenRepository>(ref.watch(databaseProvider));
}};

// A family keyed by user id, so each waiter has a separate stream.
const StreamProviderFamily<QList<ReadyItem>, qint64> readyItemsProvider{
    "readyItems", [](Ref& ref, qint64 userId) { return ref.watch(kitchenRepositoryProvider).watchReadyFor(userId); }};

const StreamProvider<QList<db::DeliveryPartner>> deliveryPartnersProvider{"deliveryPartners", [](Ref& ref) {
    const db::AppDatabase& d = ref.watch(databaseProvider);
    const auto& p = d.deliveryPartners();
    return d.watch(db::select(p).orderBy({p.name.asc()}));
}};

const StreamProvider<QList<Reservation>> reservationsProvider{
    "reservations", [](Ref& ref) { return ref.watch(benefitsRepositoryProvider).watchReservations(); }};

// SoldOutButton, SoldOutSheet and MenuPane watch this same set, so they change together after a
// mark.
const StreamProvider<QSet<qint64>> soldOutProvider{
    "soldOut", [](Ref& ref) { return ref.watch(benefitsRepositoryProvider).watchSoldOut(); }};

}  // namespace qv
