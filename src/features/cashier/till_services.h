#pragma once

#include "core/data/repositories/session.h"
#include "core/di/container.h"
#include "core/printing/ticket_preparer.h"

#include <functional>

namespace qv {

// Lays out and queues the tickets the till's changes owe.
TicketPreparer& tillTickets(Container& container);
// Asks for a sync without waiting, on a connected terminal; empty for a demonstration session.
std::function<void()> tillSyncNow(Container& container, const Session& session);

}  // namespace qv
