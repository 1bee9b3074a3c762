/*
 * Wires the time clock repository to the database provider and derives from it streams of a user's
 * open and recent shifts, next to a ticker that fires every 30 seconds.
 */
#include "features/staff/time_clock_providers.h"

#include "core/di/container.h"
#include "core/providers/core_providers.h"

#include <chrono>

namespace qv {

const Provider<TimeClockRepository> timeClockRepositoryProvider{"timeClockRepository", [](Ref& ref) {
    return std::make_shared<TimeClockRepository>(ref.watch(databaseProvider));
}};

// The user id is the family key, passed on to the repository's watch.
const StreamProviderFamily<std::optional<db::TimeEntry>, qint64> openTimeEntryProvider{
    "openTimeEntry", [](Ref& ref, qint64 userId) { return ref.watch(timeClockRepositoryProvider).watchOpen(userId); }};

const StreamProviderFamily<QList<db::TimeEntry>, qint64> recentTimeEntriesProvider{
    "recentTimeEntries",
    [](Ref& ref, qint64 userId) { return ref.watch(timeClockRepositoryProvider).watchRecent(userId); }};

const TickerProvider timeClockTickProvider{"timeClockTick", std::chrono::seconds(30)};

}  // namespace qv
