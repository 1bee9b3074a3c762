/*
 * Lets code that is not a coroutine start syncNow by passing its task to detach.
 */
#include "features/orders/sync_request.h"

#include "core/async/detach.h"
#include "core/di/container.h"
#include "core/providers/sync_providers.h"

namespace qv {

void requestSync(Container& container) { detach(container.notifier(syncControllerProvider).syncNow()); }

}  // namespace qv
