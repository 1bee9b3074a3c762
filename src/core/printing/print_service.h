#pragma once

#include "core/async/lifetime.h"
#include "core/async/stream.h"
#include "core/data/local/app_database.h"
#include "core/printing/print_transport.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace qv {

class FlushGate;

// The terminal's print queue. Every ticket is first stored as a print job for its printer, then
// sent through the transport; a job that failed stays pending with its attempts and last error and
// is tried again on the next flush.
//
// Each printer (address, port and connection of its jobs) has a lane of its own. A lane's pass
// sends that printer's pending jobs in id order, one at a time, and ends at the first that fails:
// the printer keeps the rest, in order, for its next pass. Lanes run side by side, so a printer
// that is off, or slow, delays only its own jobs. A lane runs one pass at a time; a pass asked
// for while one is under way waits for it and is then served by one more pass, shared by all who
// asked meanwhile (`FlushGate`), so no job is ever sent by two passes.
//
// `flush` asks every printer with pending jobs for a pass and waits for all of them. A receipt
// or a kitchen send asks only its own printers, and returns as soon as its own jobs were tried.
class PrintService {
public:
    using Clock = std::function<QDateTime()>;

    PrintService(const db::AppDatabase& db, std::shared_ptr<PrintTransport> transport,
                 Clock clock = [] { return QDateTime::currentDateTime(); });
    ~PrintService();

    // One kitchen ticket per kitchen station of the lines just sent, each tried once on its
    // printer; how many of these tickets are not printed. The tickets take the place of the owed
    // ticket `owedJobId` when one is given, and are not queued (0 is returned) when it was
    // prepared or discarded meanwhile.
    QCoro::Task<int> printKitchenTickets(QList<db::OrderItem> lines, QString orderId, QString staffName,
                                         std::optional<qint64> owedJobId = std::nullopt);
    // Queues a receipt for the receipt printer (in the place of `owedJobId`, as above) and tries
    // it; whether it was printed. Returns once this job was sent or failed.
    QCoro::Task<bool> printReceipt(QByteArray bytes, QString reference, QString title,
                                   std::optional<qint64> owedJobId = std::nullopt);
    // The same two, queued only: their printers' lanes send them on the next flush. The ids of the
    // jobs queued, none when the owed ticket was prepared or discarded meanwhile.
    QCoro::Task<QList<qint64>> queueKitchenTickets(QList<db::OrderItem> lines, QString orderId, QString staffName,
                                                   std::optional<qint64> owedJobId = std::nullopt);
    QCoro::Task<QList<qint64>> queueReceipt(QByteArray bytes, QString reference, QString title,
                                            std::optional<qint64> owedJobId = std::nullopt);
    // Tries a job already queued on its printer, when it is still pending; whether it is printed.
    QCoro::Task<bool> printQueued(qint64 jobId);
    // Paper width of the receipt printer, 80 without one.
    QCoro::Task<int> receiptPaperWidth();
    // Gives every printer a pass over the jobs pending now; the number of jobs of the whole queue
    // still pending afterwards.
    QCoro::Task<int> flush();
    Stream<QList<db::PrintJob>> watchPending() const;
    QCoro::Task<qint64> discard(qint64 jobId);

private:
    // Where a printer is reached: the address, port and connection its jobs carry.
    using Destination = std::tuple<QString, qint64, QString>;

    // Writes the jobs in one transaction; their ids, none when the owed ticket is gone.
    QCoro::Task<QList<qint64>> enqueue(QList<db::PrintJobsCompanion> jobs, std::optional<qint64> owedJobId);
    QCoro::Task<std::optional<db::Printer>> receiptPrinter();
    // Waits until each of these jobs has been tried on its printer (or its printer's pass ended
    // without reaching it); other printers are left alone.
    QCoro::Task<void> tryJobs(QList<qint64> ids);
    FlushGate& lane(const Destination& printer);
    // One pass of a printer's lane over its jobs pending when the pass starts.
    QCoro::Task<int> pass(Destination printer);

    const db::AppDatabase& _db;
    std::shared_ptr<PrintTransport> _transport;
    Clock _clock;
    std::map<Destination, std::unique_ptr<FlushGate>> _lanes;
    // Jobs whose callers wait for them, and whether a pass has tried them yet.
    QHash<qint64, bool> _awaited;
    // Ends first when the queue is destroyed: passes and sends still out check it after every
    // wait.
    Lifetime _life;
};

}  // namespace qv
