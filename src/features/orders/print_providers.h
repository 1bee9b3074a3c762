#pragma once

#include "core/data/local/app_database.h"
#include "core/di/container.h"
#include "core/printing/print_service.h"
#include "core/printing/print_transport.h"
#include "core/printing/ticket_preparer.h"
#include "features/orders/print_retry.h"

#include <QList>

namespace qv {

// The platform's printers: network printers over TCP, installed printers through the system.
extern const Provider<PrintTransport> printTransportProvider;
// The terminal's print queue over the database and the transport.
extern const Provider<PrintService> printServiceProvider;
// Lays out the tickets committed changes owe and queues them.
extern const Provider<TicketPreparer> ticketPreparerProvider;
// The jobs not yet printed, oldest first.
extern const StreamProvider<QList<db::PrintJob>> pendingPrintJobsProvider;
// Watching it keeps the 20 s print retry running (the table map and the till do).
extern const Provider<PrintRetry> printRetryProvider;

}  // namespace qv
