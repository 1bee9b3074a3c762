#include "core/printing/io_transport.h"

#include "core/printing/background_job.h"
#include "core/printing/print_exception.h"
#include "core/printing/system_printer.h"
#include "core/printing/tcp_print_sender.h"

#include <QCoroSignal>

#include <utility>

namespace qv {

IoTransport::IoTransport(TicketSurfaceFactory systemPrinters, int connectTimeoutMs, int writeTimeoutMs,
                         int closeWaitMs)
    : _systemPrinters(std::move(systemPrinters)),
      _connectTimeoutMs(connectTimeoutMs),
      _writeTimeoutMs(writeTimeoutMs),
      _closeWaitMs(closeWaitMs) {}

QCoro::Task<void> IoTransport::send(PrintTarget target, QByteArray bytes) {
    if (target.connection == QLatin1String("windows")) {
        // The worker gets copies and shares nothing else.
        std::function<void()> work = [surfaces = _systemPrinters, name = target.address, title = target.title,
                                      bytes, width = target.paperWidthMm] {
            printOnSystemPrinter(surfaces, name, title, bytes, width);
        };
        QCoro::Task<void> job = BackgroundJob::run(std::move(work));
        co_await std::move(job);
        co_return;
    }
    co_await sendOverTcp(std::move(target), std::move(bytes));
}

QCoro::Task<void> IoTransport::sendOverTcp(PrintTarget target, QByteArray bytes) {
    std::unique_ptr<TcpPrintSender, void (*)(TcpPrintSender*)> sender(
        new TcpPrintSender(target.address, target.port, std::move(bytes), _connectTimeoutMs, _writeTimeoutMs,
                           _closeWaitMs),
        [](TcpPrintSender* s) { s->deleteLater(); });
    sender->start();
    co_await qCoro(sender.get(), &TcpPrintSender::finished);
    if (const auto& error = sender->error()) {
        throw PrintException(QStringLiteral("No se pudo conectar con la impresora en %1:%2 (%3).")
                                 .arg(target.address, QString::number(target.port), *error));
    }
}

std::shared_ptr<PrintTransport> createPlatformTransport(TicketSurfaceFactory systemPrinters) {
    return std::make_shared<IoTransport>(std::move(systemPrinters));
}

}  // namespace qv
