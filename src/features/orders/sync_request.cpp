#include "features/orders/sync_request.h"

#include "core/di/container.h"

namespace qv {

void requestSync(Container& container) {
    // The sync controller's implementation is not on this branch yet; wired once it is merged.
    (void)container;
}

}  // namespace qv
