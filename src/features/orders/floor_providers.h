#pragma once

#include "core/data/local/app_database.h"
#include "core/data/repositories/kitchen_repository.h"
#include "core/data/repositories/ready_item.h"
#include "core/data/repositories/reservation.h"
#include "core/di/container.h"

#include <QList>
#include <QSet>

namespace qv {

// The kitchen repository over the database and the system clock.
extern const Provider<KitchenRepository> kitchenRepositoryProvider;
// The ready lines of one waiter's orders, by line id.
extern const StreamProviderFamily<QList<ReadyItem>, qint64> readyItemsProvider;
// Every delivery partner, by name.
extern const StreamProvider<QList<db::DeliveryPartner>> deliveryPartnersProvider;
// The branch's reservations in their stored order.
extern const StreamProvider<QList<Reservation>> reservationsProvider;
// The ids of the products marked sold out today.
extern const StreamProvider<QSet<qint64>> soldOutProvider;

}  // namespace qv
