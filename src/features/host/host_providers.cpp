/*
 * Defines the waiting-list stream, read from the benefits repository that the container supplies,
 * and the ticker behind the host stand's clock.
 */
#include "features/host/host_providers.h"

#include "core/di/container.h"
#include "core/providers/shell_providers.h"

#include <chrono>

namespace qv {

const StreamProvider<QList<WaitlistEntry>> waitlistProvider{
    "waitlist", [](Ref& ref) { return ref.watch(benefitsRepositoryProvider).watchWaitlist(); }};

const TickerProvider hostClockProvider{"hostClock", std::chrono::seconds(30)};

}  // namespace qv
