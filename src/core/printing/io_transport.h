#pragma once

#include "core/printing/print_transport.h"
#include "core/printing/ticket_surface.h"

#include <memory>

namespace qv {

// Network printers over raw TCP; printers installed in the operating system drawn on a surface
// made by `systemPrinters`, on a worker thread per job.
class IoTransport : public PrintTransport {
public:
    // `writeTimeoutMs`: how long a network printer may acknowledge no byte (twice that once it has
    // shown that it reads); `closeWaitMs`: how long a printer that acknowledged the whole ticket
    // gets to close its end before the ticket counts as delivered (a reset counts as delivered too).
    explicit IoTransport(TicketSurfaceFactory systemPrinters, int connectTimeoutMs = 4000,
                         int writeTimeoutMs = 10000, int closeWaitMs = 500);

    QCoro::Task<void> send(PrintTarget target, QByteArray bytes) override;

private:
    QCoro::Task<void> sendOverTcp(PrintTarget target, QByteArray bytes);

    TicketSurfaceFactory _systemPrinters;
    int _connectTimeoutMs;
    int _writeTimeoutMs;
    int _closeWaitMs;
};

// The transport of this platform. The surface factory comes from the UI library (printers are
// drawn with its painter); without one, installed printers are reported as not found.
std::shared_ptr<PrintTransport> createPlatformTransport(TicketSurfaceFactory systemPrinters);

}  // namespace qv
