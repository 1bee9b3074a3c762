#pragma once

#include "core/data/repositories/session.h"
#include "core/di/container.h"
#include "core/printing/print_service.h"

#include <functional>

namespace qv {

// The print queue the till and the checkout print on.
PrintService& tillPrintService(Container& container);
// Asks for a sync without waiting, on a connected terminal; empty for a demonstration session.
std::function<void()> tillSyncNow(Container& container, const Session& session);

}  // namespace qv
