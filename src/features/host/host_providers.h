#pragma once

#include "core/data/repositories/waitlist_entry.h"
#include "core/di/stream_provider.h"
#include "core/di/ticker_provider.h"

#include <QList>

namespace qv {

// The branch's waiting list, in the stored order.
extern const StreamProvider<QList<WaitlistEntry>> waitlistProvider;
// The host stand's clock: the local time every 30 seconds, the first value after 30 seconds.
extern const TickerProvider hostClockProvider;

}  // namespace qv
