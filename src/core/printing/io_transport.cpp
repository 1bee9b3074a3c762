/*
 * Delivers a finished ticket by one of two routes, chosen by the target's connection: an installed
 * printer is drawn on from a worker thread, and anything else is sent over TCP. Both routes
 * suspend the caller until the job ends and report failure by throwing. On the TCP route the
 * sender's failure record is turned into a sentence for the staff, while its technical detail goes
 * to the log.
 */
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

// Why a network printer did not take the ticket, as the staff are told it: `where` is its address
// and port.
QString failureText(const TcpPrintSender::Failure& failure, const QString& where) {
    using Cause = TcpPrintSender::Cause;
    // Connected, then the ticket did not get through.
    if (failure.cause == Cause::StoppedReading)
        return QStringLiteral("La impresora en %1 dejó de recibir el ticket antes del final.").arg(where);
    // Tests run from the most specific to the most general: a printer that stopped reading, then a
    // connection cut after opening, then any other failure once connected. What remains below
    // happened before a connection existed.
    if (failure.connected && failure.cause == Cause::Broken)
        return QStringLiteral("Se cortó la conexión con la impresora en %1 antes de que recibiera todo el ticket.")
            .arg(where);
    if (failure.connected)
        return QStringLiteral("Falló el envío del ticket a la impresora en %1.").arg(where);
    QString cause;
    switch (failure.cause) {
    case Cause::InvalidPort: cause = QStringLiteral("el puerto configurado no es válido"); break;
    case Cause::NotFound: cause = QStringLiteral("no se encontró esa dirección"); break;
    case Cause::Refused: cause = QStringLiteral("rechazó la conexión"); break;
    case Cause::Unreachable: cause = QStringLiteral("no se llega a esa dirección por la red"); break;
    case Cause::ConnectTimedOut: cause = QStringLiteral("no respondió a tiempo"); break;
    case Cause::Broken: cause = QStringLiteral("cortó la conexión al abrirla"); break;
    // Already answered at the top of the function, so this label never decides the text here.
    case Cause::StoppedReading:
    case Cause::Other: cause = QStringLiteral("falló la conexión"); break;
    }
    // Both values go in with a single call, so a percent sign in the address cannot be taken for
    // the second placeholder.
    return QStringLiteral("No se pudo conectar con la impresora en %1 (%2).").arg(where, cause);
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
            // Runs on the worker thread; an exception thrown here is carried back by the job and
            // leaves send at the co_await.
            printOnSystemPrinter(surfaces, name, title, bytes, width);
        };
        QCoro::Task<void> job = BackgroundJob::run(std::move(work));
        co_await std::move(job);
        co_return;
    }
    co_await sendOverTcp(std::move(target), std::move(bytes));
}

// The target is held by value because its address, port and title are still needed after the
// suspension, when the caller's own copy may be gone. The bytes are handed over to the sender.
QCoro::Task<void> IoTransport::sendOverTcp(PrintTarget target, QByteArray bytes) {
    // The coroutine resumes from the sender's own signal, so the sender is deleted later from the
    // event loop and not while it is still emitting.
    std::unique_ptr<TcpPrintSender, void (*)(TcpPrintSender*)> sender(
        new TcpPrintSender(target.address, target.port, std::move(bytes), _connectTimeoutMs, _writeTimeoutMs,
                           _closeWaitMs),
        [](TcpPrintSender* s) { s->deleteLater(); });
    sender->start();
    // Listening begins only after start returns, so the sender has to emit its signal later, from
    // the event loop.
    co_await qCoro(sender.get(), &TcpPrintSender::finished);
    // No failure record means the ticket counts as delivered, and the coroutine simply ends.
    if (const auto& failure = sender->failure()) {
        const QString where = target.address + QLatin1Char(':') + QString::number(target.port);
        qWarning().noquote() << "printer" << where << "did not take" << target.title << ":" << failure->detail;
        throw PrintException(failureText(*failure, where));
    }
}

// Uses the constructor's default limits: 4 seconds to connect, 10 seconds without an acknowledged
// byte and half a second for closing.
std::shared_ptr<PrintTransport> createPlatformTransport(TicketSurfaceFactory systemPrinters) {
    return std::make_shared<IoTransport>(std::move(systemPrinters));
}

}  // namespace qv
