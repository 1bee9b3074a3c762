#include "core/printing/io_transport.h"

#include "core/domain/status_words.h"
#include "core/printing/background_job.h"
#include "core/printing/print_exception.h"
#include "core/printing/system_printer.h"
#include "core/printing/tcp_print_sender.h"

#include <QCoroSignal>
#include <QDebug>

#include <utility>

namespace qv {

namespace {

// Why a network printer did not take the ticket, as the staff are told it.
QString causeText(TcpPrintSender::Cause cause) {
    switch (cause) {
    case TcpPrintSender::Cause::InvalidPort: return QStringLiteral("el puerto configurado no es válido");
    case TcpPrintSender::Cause::NotFound: return QStringLiteral("no se encontró esa dirección");
    case TcpPrintSender::Cause::Refused: return QStringLiteral("rechazó la conexión");
    case TcpPrintSender::Cause::Unreachable: return QStringLiteral("no se llega a esa dirección por la red");
    case TcpPrintSender::Cause::ConnectTimedOut: return QStringLiteral("no respondió a tiempo");
    case TcpPrintSender::Cause::StoppedReading: return QStringLiteral("dejó de recibir el ticket");
    case TcpPrintSender::Cause::Broken: return QStringLiteral("se cortó la conexión antes de recibir todo el ticket");
    case TcpPrintSender::Cause::Other: break;
    }
    return QStringLiteral("falló la conexión");
}

}  // namespace

IoTransport::IoTransport(TicketSurfaceFactory systemPrinters, int connectTimeoutMs, int writeTimeoutMs,
                         int closeWaitMs)
    : _systemPrinters(std::move(systemPrinters)),
      _connectTimeoutMs(connectTimeoutMs),
      _writeTimeoutMs(writeTimeoutMs),
      _closeWaitMs(closeWaitMs) {}

QCoro::Task<void> IoTransport::send(PrintTarget target, QByteArray bytes) {
    if (target.connection == printerConnection::windows) {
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
    if (const auto& failure = sender->failure()) {
        const QString where = target.address + QLatin1Char(':') + QString::number(target.port);
        qWarning().noquote() << "printer" << where << "did not take" << target.title << ":" << failure->detail;
        throw PrintException(QStringLiteral("No se pudo conectar con la impresora en %1 (%2).")
                                 .arg(where, causeText(failure->cause)));
    }
}

std::shared_ptr<PrintTransport> createPlatformTransport(TicketSurfaceFactory systemPrinters) {
    return std::make_shared<IoTransport>(std::move(systemPrinters));
}

}  // namespace qv
