#pragma once

#include "core/data/local/tables.h"
#include "core/data/repositories/kitchen_repository.h"
#include "core/data/repositories/kitchen_ticket.h"
#include "core/di/provider.h"
#include "core/di/provider_family.h"
#include "core/di/stream_provider.h"
#include "core/di/ticker_provider.h"
#include "features/orders/floor_providers.h"

#include <QList>

#include <optional>

namespace qv {

// Every kitchen station, in table order.
extern const StreamProvider<QList<db::KitchenStation>> kitchenStationsProvider;
// The open tickets of one station, or of all when none is given.
extern const StreamProviderFamily<QList<KitchenTicket>, std::optional<qint64>> kitchenTicketsProvider;
// The time every 20 seconds for the cards' minute counters; the first value after 20 seconds.
extern const TickerProvider kitchenClockProvider;

}  // namespace qv
