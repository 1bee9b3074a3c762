/*
 * Gives the screens live data for one order: the order id is the family key, and each stream comes
 * straight from the matching watch call of the order repository, with no filtering or reordering
 * added on the way.
 */
#include "features/orders/order_providers.h"

#include "core/providers/shell_providers.h"

namespace qv {

const StreamProviderFamily<std::optional<db::Order>, QString> orderProvider{
    "order", [](Ref& ref, QString orderId) { return ref.watch(orderRepositoryProvider).watchOrder(orderId); }};

const StreamProviderFamily<QList<db::OrderItem>, QString> orderItemsProvider{
    "orderItems", [](Ref& ref, QString orderId) { return ref.watch(orderRepositoryProvider).watchItems(orderId); }};

const StreamProviderFamily<QMap<QString, QList<db::OrderItemModifier>>, QString> orderItemModifiersProvider{
    "orderItemModifiers",
    [](Ref& ref, QString orderId) { return ref.watch(orderRepositoryProvider).watchItemModifiers(orderId); }};

}  // namespace qv
