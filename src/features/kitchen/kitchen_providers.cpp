/*
 * Defines the data sources of the kitchen display: a watched query over the stations table, the
 * repository's ticket stream for one station or for all, and a clock that ticks every 20 seconds
 * to age the cards.
 */
#include "features/kitchen/kitchen_providers.h"

#include "core/data/local/query.h"
#include "core/di/container.h"
#include "core/providers/core_providers.h"

#include <chrono>

namespace qv {

const StreamProvider<QList<db::KitchenStation>> kitchenStationsProvider{"kitchenStations", [](Ref& ref) {
    const auto& database = ref.watch(databaseProvider);
    return database.watch(db::select(database.kitchenStations()));
}};

const StreamProviderFamily<QList<KitchenTicket>, std::optional<qint64>> kitchenTicketsProvider{
    "kitchenTickets", [](Ref& ref, std::optional<qint64> stationId) {
        return ref.watch(kitchenRepositoryProvider).watchTickets(stationId);
    }};

const TickerProvider kitchenClockProvider{"kitchenClock", std::chrono::seconds(20)};

}  // namespace qv
