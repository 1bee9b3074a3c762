#pragma once

#include "core/data/local/tables.h"
#include "core/data/repositories/time_clock_repository.h"
#include "core/di/provider.h"
#include "core/di/provider_family.h"
#include "core/di/stream_provider.h"
#include "core/di/ticker_provider.h"

#include <QList>

#include <optional>

namespace qv {

extern const Provider<TimeClockRepository> timeClockRepositoryProvider;
// The user's open shift, or none.
extern const StreamProviderFamily<std::optional<db::TimeEntry>, qint64> openTimeEntryProvider;
// The user's last 10 closed shifts, newest first.
extern const StreamProviderFamily<QList<db::TimeEntry>, qint64> recentTimeEntriesProvider;
// The time every 30 seconds, for the running shift's worked time.
extern const TickerProvider timeClockTickProvider;

}  // namespace qv
