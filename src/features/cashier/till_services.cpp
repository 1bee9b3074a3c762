#include "features/cashier/till_services.h"

#include "features/orders/print_providers.h"

namespace qv {

PrintService& tillPrintService(Container& container) { return container.read(printServiceProvider); }

std::function<void()> tillSyncNow(Container&, const Session&) { return {}; }

}  // namespace qv
