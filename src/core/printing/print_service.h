#pragma once

#include "core/async/stream.h"
#include "core/data/local/app_database.h"
#include "core/printing/print_transport.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <QHash>

#include <functional>
#include <memory>
#include <map>
#include <tuple>

namespace qv {

class FlushGate;

// A stand-in job (one a committed change wrote in place of its ticket) and the request it held
// when its ticket was prepared.
struct StandIn {
    qint64 jobId = 0;
    QByteArray request;
};

// The terminal's print queue. Every ticket is first stored as a print job for its printer, then
// every pending job is tried through the transport; a failed job stays pending with its attempts
// and last error and is tried again on the next flush.
class PrintService {
public:
    using Clock = std::function<QDateTime()>;

    PrintService(const db::AppDatabase& db, std::shared_ptr<PrintTransport> transport,
                 Clock clock = [] { return QDateTime::currentDateTime(); });
    ~PrintService();

    // One kitchen ticket per kitchen station of the lines just sent; the number of jobs still
    // pending afterwards, of any order. The tickets take the place of `standIn` when one is given,
    // and are not queued when it was prepared or discarded meanwhile.
    QCoro::Task<int> printKitchenTickets(QList<db::OrderItem> lines, QString orderId, QString staffName,
                                         std::optional<StandIn> standIn = std::nullopt);
    // Queues a receipt for the receipt printer (in the place of `standIn`, as above) and flushes;
    // whether this job was printed. Returns once this job was sent or failed; the rest of the run
    // goes on without it.
    QCoro::Task<bool> printReceipt(QByteArray bytes, QString reference, QString title,
                                   std::optional<StandIn> standIn = std::nullopt);
    // Paper width of the receipt printer, 80 without one.
    QCoro::Task<int> receiptPaperWidth();
    // Tries every pending job once, oldest first, leaving the printers that failed last time for
    // the end (and for the next run when another flush is waiting); the number still pending. Runs one at a time: a flush asked for during a run waits
    // for it and then runs once more.
    QCoro::Task<int> flush();
    Stream<QList<db::PrintJob>> watchPending() const;
    QCoro::Task<qint64> discard(qint64 jobId);

private:
    QCoro::Task<int> flushOnce();
    // Writes the jobs in one transaction; the id of the first, nothing when the stand-in is gone.
    QCoro::Task<std::optional<qint64>> enqueue(QList<db::PrintJobsCompanion> jobs, std::optional<StandIn> standIn);
    QCoro::Task<std::optional<db::Printer>> receiptPrinter();

    const db::AppDatabase& _db;
    std::shared_ptr<PrintTransport> _transport;
    Clock _clock;
    // Printers (address, port, connection) whose last delivery failed, with when they failed (a
    // count of failures), so that the one left longest is tried first.
    std::map<std::tuple<QString, qint64, QString>, quint64> _failing;
    quint64 _failures = 0;
    // Jobs whose callers wait for them, and whether a run has settled them yet.
    QHash<qint64, bool> _awaited;
    std::unique_ptr<FlushGate> _gate;
};

}  // namespace qv
