/*
 * Wires printing together as a chain of providers: the transport is built from the installed
 * printers, the print service from the database and that transport, and the ticket preparer from
 * the database, the settings and the service. The pending-jobs stream comes from the same service
 * instance that the preparer uses.
 */
#include "features/orders/print_providers.h"

#include "core/printing/io_transport.h"
#include "core/providers/core_providers.h"
#include "ui/printing/qprinter_ticket_surface.h"

namespace qv {

const Provider<PrintTransport> printTransportProvider{"printTransport", [](Ref&) {
    return createPlatformTransport(QPrinterTicketSurface::installedPrinters());
}};

const Provider<PrintService> printServiceProvider{"printService", [](Ref& ref) {
    const db::AppDatabase& db = ref.watch(databaseProvider);
    PrintTransport& transport = ref.watch(printTransportProvider);
    // The transport entry owns the object; the service shares it without owning it.
    std::shared_ptr<PrintTransport> shared(&transport, [](PrintTransport*) {});
    return std::make_shared<PrintService>(db, shared);
}};

const Provider<TicketPreparer> ticketPreparerProvider{"ticketPreparer", [](Ref& ref) {
    return std::make_shared<TicketPreparer>(ref.watch(databaseProvider), ref.watch(settingsProvider),
                                            ref.watch(printServiceProvider));
}};

const StreamProvider<QList<db::PrintJob>> pendingPrintJobsProvider{
    "pendingPrintJobs", [](Ref& ref) { return ref.watch(printServiceProvider).watchPending(); }};

// Gets the container instead of a watched preparer, since it looks the preparer up at each retry.
const Provider<PrintRetry> printRetryProvider{"printRetry", [](Ref& ref) {
    return std::make_shared<PrintRetry>(ref.container());
}};

}  // namespace qv
