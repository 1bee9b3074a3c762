/*
 * Gives the cashier's code its ticket preparer and its sync trigger, both working through the
 * shared container.
 */
#include "features/cashier/till_services.h"

#include "features/orders/print_providers.h"
#include "features/orders/sync_request.h"

namespace qv {

TicketPreparer& tillTickets(Container& container) { return container.read(ticketPreparerProvider); }

std::function<void()> tillSyncNow(Container& container, const Session& session) {
    if (!session.terminalCode) return {};
    // Holds a reference, so `container` must outlive the returned callback.
    return [&container] { requestSync(container); };
}

}  // namespace qv
