/*
 * Stores tickets as print job rows and sends them printer by printer. The queue methods lay out or
 * take the bytes, copy the printer's columns into the job and write it through enqueue; tryJobs
 * and flush then ask the lanes for passes, and pass does the sending and records each outcome in
 * the row. The table is the source of truth: callers learn the result by reading statuses back,
 * not from what a pass returns. Methods that go on using the queue after a wait take a lifetime
 * token first and check it before touching members again.
 */
#include "core/printing/print_service.h"

#include "core/data/local/query.h"
#include "core/domain/status_words.h"
#include "core/printing/flush_gate.h"
#include "core/printing/kitchen_ticket.h"
#include "core/printing/print_exception.h"
#include "core/printing/ticket_request.h"

#include <QHash>

#include <utility>

namespace qv {

namespace {

// Decides whether a job may carry the printer's address. Another connection type, or a missing or
// empty address, makes the printer unusable, and its jobs are then stored without an address.
bool usable(const db::Printer& p) {
    return (p.connection == printerConnection::lan || p.connection == printerConnection::windows) && p.address &&
           !p.address->isEmpty();
}

// The job's printer columns, copied so that later printer changes leave queued jobs alone.
void setPrinter(db::PrintJobsCompanion& job, const std::optional<db::Printer>& printer) {
    // Without a printer the columns stay absent from the companion; enqueue fills them in when the
    // job overwrites an existing row.
    if (!printer) return;
    job.printerId = std::optional<qint64>(printer->id);
    job.printerName = std::optional<QString>(printer->name);
    // The address is what makes a job reachable: passes are found by address, so a job left
    // without one stays pending and is not sent, while the name, port and width are still
    // recorded.
    if (usable(*printer)) job.address = printer->address;
    job.port = printer->port;
    job.connection = printer->connection;
    job.paperWidthMm = printer->paperWidthMm;
}

// The table's name wins over the channel, so an order with a table is headed by that table even
// when its channel is takeaway or delivery.
QString destinationOf(const db::Order& order, const std::optional<db::DiningTable>& table) {
    if (table) return table->name;
    if (order.channel == orderChannel::llevar) return QStringLiteral("Para llevar");
    if (order.channel == orderChannel::domicilio) return QStringLiteral("A domicilio");
    return QStringLiteral("Pedido");
}

}  // namespace

PrintService::PrintService(const db::AppDatabase& db, std::shared_ptr<PrintTransport> transport, Clock clock)
    : _db(db), _transport(std::move(transport)), _clock(std::move(clock)) {}

PrintService::~PrintService() {
    // Passes still out see the queue closed before their lanes go.
    _life.end();
}

QCoro::Task<int> PrintService::printKitchenTickets(QList<db::OrderItem> lines, QString orderId, QString staffName,
                                                   std::optional<qint64> owedJobId) {
    // The token outlives this object's members: after each wait it tells whether the queue still
    // exists, and nothing of `this` may be used once it is false.
    const Lifetime::Alive open = _life.alive();
    const QList<qint64> ids =
        co_await queueKitchenTickets(std::move(lines), std::move(orderId), std::move(staffName), owedJobId);
    // No ids means there were no lines, or the owed ticket was no longer owed; there is then
    // nothing to try or count.
    if (!open || ids.isEmpty()) co_return 0;
    co_await tryJobs(ids);
    if (!open) co_return 0;
    // Counts from the stored statuses. With three tickets of which one failed, two rows are
    // printed and one is still pending, so the result is 1.
    const db::PrintJobsTable& t = _db.printJobs();
    co_return static_cast<int>(
        co_await _db.count(t, t.id.isIn(ids) && t.status.equals(printJobStatus::pendiente)));
}

// Gathers everything the tickets need (order, table, modifiers, station names, printers) before
// building any, then makes one job per station and writes them together. The arguments are taken
// by value because the coroutine goes on using them after its caller may have moved on.
QCoro::Task<QList<qint64>> PrintService::queueKitchenTickets(QList<db::OrderItem> lines, QString orderId,
                                                             QString staffName, std::optional<qint64> owedJobId) {
    if (lines.isEmpty()) co_return QList<qint64>{};
    const Lifetime::Alive open = _life.alive();
    const db::OrdersTable& orders = _db.orders();
    const db::Order order = co_await _db.getSingle(db::select(orders).where(orders.id.equals(orderId)));
    if (!open) co_return QList<qint64>{};

    std::optional<db::DiningTable> table;
    if (order.tableId) {
        const db::DiningTablesTable& tables = _db.diningTables();
        table = co_await _db.getSingleOrNull(db::select(tables).where(tables.id.equals(*order.tableId)));
        if (!open) co_return QList<qint64>{};
    }
    const QString destination = destinationOf(order, table);

    // One query fetches the modifiers of all lines; they are matched back to their own line by
    // orderItemId when the ticket is laid out.
    QStringList lineIds;
    for (const db::OrderItem& l : lines) lineIds << l.id;
    const db::OrderItemModifiersTable& mods = _db.orderItemModifiers();
    const QList<db::OrderItemModifier> options =
        co_await _db.get(db::select(mods).where(mods.orderItemId.isIn(lineIds)));
    if (!open) co_return QList<qint64>{};

    QHash<qint64, QString> stationNames;
    for (const db::KitchenStation& s : co_await _db.get(db::select(_db.kitchenStations())))
        stationNames.insert(s.id, s.name);
    if (!open) co_return QList<qint64>{};

    // Ordered by id, so the searches below settle on the lowest id when several printers suit a
    // station.
    const db::PrintersTable& printers = _db.printers();
    const QList<db::Printer> kitchenPrinters = co_await _db.get(
        db::select(printers)
            .where(printers.purpose.isIn(QStringList{printerPurpose::comanda, printerPurpose::ambos}))
            .orderBy({printers.id.asc()}));
    if (!open) co_return QList<qint64>{};

    // Lines grouped by station, groups in the order of their first lines.
    QList<std::optional<qint64>> groupOrder;
    // Runs parallel to groupOrder: groups[i] holds the lines of station groupOrder[i]. Lines of
    // stations 2, 1, 2 give groupOrder {2, 1} and groups of two lines and one. Lines without a
    // station share one group, since empty optionals compare equal.
    QList<QList<db::OrderItem>> groups;
    for (const db::OrderItem& l : lines) {
        const qsizetype at = groupOrder.indexOf(l.kitchenStationId);
        if (at < 0) {
            groupOrder << l.kitchenStationId;
            groups << QList<db::OrderItem>{l};
        } else {
            groups[at] << l;
        }
    }

    QList<db::PrintJobsCompanion> jobs;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const std::optional<qint64> station = groupOrder[g];
        const QList<db::OrderItem>& groupLines = groups[g];
        // A group without a station, or whose station is no longer in the table, is still printed,
        // under the general name.
        const QString stationName =
            station && stationNames.contains(*station) ? stationNames.value(*station) : QStringLiteral("Cocina");

        // First choice is a printer assigned to exactly this station. For a group without a
        // station, that comparison already matches a printer that has none.
        std::optional<db::Printer> printer;
        for (const db::Printer& p : kitchenPrinters) {
            if (p.kitchenStationId == station) {
                printer = p;
                break;
            }
        }
        if (!printer) {
            for (const db::Printer& p : kitchenPrinters) {
                if (!p.kitchenStationId) {
                    printer = p;
                    break;
                }
            }
        }

        // The group's first line dates the whole ticket; the clock serves only when that line
        // carries no sending time.
        const QDateTime sentAt = groupLines.first().sentAt.value_or(_clock());
        // The width is fixed here, because the job stores finished bytes: changing the printer's
        // paper later does not lay out queued tickets again.
        const int paperWidth = printer ? static_cast<int>(printer->paperWidthMm) : 80;
        QList<TicketLine> ticketLines;
        for (const db::OrderItem& l : groupLines) {
            TicketLine t;
            t.quantity = l.quantity;
            t.name = l.productName;
            for (const db::OrderItemModifier& m : options)
                if (m.orderItemId == l.id) t.modifiers << m.name;
            t.notes = l.notes;
            t.seat = l.seat;
            ticketLines << t;
        }
        const QByteArray bytes =
            buildKitchenTicket(destination, ticketLines, order.number, paperWidth, sentAt, stationName, staffName);

        auto job = db::PrintJobsCompanion::insert({.orderId = order.id,
                                                   .title = destination + QStringLiteral(" · ") + stationName,
                                                   .bytes = bytes,
                                                   .createdAt = _clock()});
        setPrinter(job, printer);
        // The job is queued even when it cannot be sent, with the reason in lastError, so it shows
        // up among the pending jobs instead of vanishing.
        if (!printer) {
            job.lastError = std::optional<QString>(
                QStringLiteral("La estación \"%1\" no tiene impresora configurada.").arg(stationName));
        } else if (!usable(*printer)) {
            job.lastError = std::optional<QString>(
                QStringLiteral("La impresora \"%1\" no tiene dirección o su conexión (%2) aún no se admite.")
                    .arg(printer->name, printer->connection));
        }
        jobs << job;
    }
    co_return co_await enqueue(jobs, owedJobId);
}

// The receipt printer is the one with the lowest id whose purpose covers receipts. It may still be
// unusable; queueReceipt checks that separately.
QCoro::Task<std::optional<db::Printer>> PrintService::receiptPrinter() {
    const db::PrintersTable& printers = _db.printers();
    co_return co_await _db.getSingleOrNull(
        db::select(printers)
            .where(printers.purpose.isIn(QStringList{printerPurpose::factura, printerPurpose::ambos}))
            .orderBy({printers.id.asc()})
            .limit(1));
}

QCoro::Task<bool> PrintService::printReceipt(QByteArray bytes, QString reference, QString title,
                                             std::optional<qint64> owedJobId) {
    const Lifetime::Alive open = _life.alive();
    const QList<qint64> queued = co_await queueReceipt(std::move(bytes), std::move(reference), std::move(title), owedJobId);
    if (!open) co_return false;
    // Nothing queued: another run laid the owed ticket out in its place, and it is tried as it is.
    co_return co_await printQueued(queued.isEmpty() ? owedJobId.value_or(0) : queued.first());
}

// Stores the receipt bytes as they come, without laying them out. A missing printer and an
// unusable one get the same message, but an unusable one still leaves its name, port and width on
// the job.
QCoro::Task<QList<qint64>> PrintService::queueReceipt(QByteArray bytes, QString reference, QString title,
                                                      std::optional<qint64> owedJobId) {
    const Lifetime::Alive open = _life.alive();
    const std::optional<db::Printer> printer = co_await receiptPrinter();
    if (!open) co_return QList<qint64>{};
    auto job = db::PrintJobsCompanion::insert(
        {.orderId = reference, .title = title, .bytes = bytes, .createdAt = _clock()});
    setPrinter(job, printer);
    if (!printer || !usable(*printer))
        job.lastError = std::optional<QString>(QStringLiteral("No hay impresora de facturas configurada."));
    co_return co_await enqueue({job}, owedJobId);
}

// Reads the status back after the try. A job printed earlier is not sent again, because tryJobs
// takes pending jobs only, and still gives true; a discarded job has no row and gives false.
QCoro::Task<bool> PrintService::printQueued(qint64 jobId) {
    const Lifetime::Alive open = _life.alive();
    co_await tryJobs({jobId});
    if (!open) co_return false;
    const db::PrintJobsTable& jobs = _db.printJobs();
    const std::optional<db::PrintJob> stored =
        co_await _db.getSingleOrNull(db::select(jobs).where(jobs.id.equals(jobId)));
    co_return stored && stored->status == printJobStatus::impreso;
}

// Writes all jobs or none. The check that the ticket is still owed and the overwriting of its row
// share one transaction, so two runs cannot both take the same owed ticket.
QCoro::Task<QList<qint64>> PrintService::enqueue(QList<db::PrintJobsCompanion> jobs, std::optional<qint64> owedJobId) {
    co_return co_await _db.transaction([jobs, owedJobId](db::Tx& tx) -> QList<qint64> {
        const db::PrintJobsTable& t = tx.db().printJobs();
        QList<qint64> ids;
        if (jobs.isEmpty()) return ids;
        qsizetype next = 0;
        if (owedJobId) {
            // Prepared by another run, or discarded by staff: nothing is queued again.
            if (!OwedTicket::stillOwed(tx, *owedJobId)) return ids;
            // The first ticket takes the owed ticket's row, every column of it.
            db::PrintJobsCompanion row = jobs.first();
            // An update leaves absent columns as they were, so each one that setPrinter may have
            // skipped is written explicitly. Otherwise an address or error from the row's earlier
            // content would survive beside the new bytes.
            if (!row.printerId.present()) row.printerId = std::optional<qint64>();
            if (!row.printerName.present()) row.printerName = std::optional<QString>();
            if (!row.address.present()) row.address = std::optional<QString>();
            if (!row.port.present()) row.port = qint64(9100);
            if (!row.connection.present()) row.connection = printerConnection::lan;
            if (!row.paperWidthMm.present()) row.paperWidthMm = qint64(80);
            if (!row.lastError.present()) row.lastError = std::optional<QString>();
            tx.update(t, t.id.equals(*owedJobId), row);
            ids << *owedJobId;
            next = 1;
        }
        // Starts after the job that took the owed row, so that one is not inserted twice. Three
        // jobs with owed id 7 give 7 followed by two new ids.
        for (; next < jobs.size(); ++next) ids << tx.insert(t, jobs[next]);
        return ids;
    });
}

QCoro::Task<int> PrintService::receiptPaperWidth() {
    const std::optional<db::Printer> printer = co_await receiptPrinter();
    co_return printer ? static_cast<int>(printer->paperWidthMm) : 80;
}

namespace {

using Destination = std::tuple<QString, qint64, QString>;

// Matches the pending jobs of one printer with ids above `after` and up to `last`. With after = 4
// and last = 9 it covers 5 to 9, which lets a pass move forward without meeting the same job
// twice.
db::Expr printerJobs(const db::PrintJobsTable& jobs, const Destination& printer, qint64 after, qint64 last) {
    const auto& [address, port, connection] = printer;
    return jobs.status.equals(printJobStatus::pendiente) && jobs.address.equals(address) && jobs.port.equals(port) &&
           jobs.connection.equals(connection) && jobs.id.isBiggerThanValue(after) && jobs.id.isSmallerOrEqualValue(last);
}

// Each step is one seek of the queue's index, so a pass costs the same however many jobs wait.
QCoro::Task<std::optional<qint64>> nextJobOf(const db::AppDatabase& db, const Destination& printer, qint64 after,
                                             qint64 last) {
    const db::PrintJobsTable& jobs = db.printJobs();
    const QList<db::ColumnsRow> rows = co_await db.getColumns(
        db::selectOnly(jobs, {jobs.id}).where(printerJobs(jobs, printer, after, last)).orderBy({jobs.id.asc()}).limit(1));
    if (rows.isEmpty()) co_return std::nullopt;
    co_return rows[0].read(jobs.id);
}

// Every printer with a pending job that has an address, one seek each.
QCoro::Task<QList<Destination>> printersWithJobs(const db::AppDatabase& db, qint64 last) {
    const db::PrintJobsTable& jobs = db.printJobs();
    QList<Destination> printers;
    // Each round asks for the smallest address, port and connection beyond the last one found, and
    // the loop ends when none is left. A job stored without an address has NULL there, which no
    // comparison matches.
    for (;;) {
        auto query = db::selectOnly(jobs, {jobs.address, jobs.port, jobs.connection})
                         .where(jobs.status.equals(printJobStatus::pendiente) && jobs.id.isSmallerOrEqualValue(last));
        if (printers.isEmpty()) {
            query.where(jobs.address.isBiggerThanValue(QStringLiteral("")));
        } else {
            // Past the printer found last, as one comparison, so that it is a seek and not a walk
            // over that printer's jobs.
            const auto& [address, port, connection] = printers.last();
            // Compares the three columns as one value, left to right: after (A, 9100, lan) comes
            // (A, 9101, lan), then (B, 9100, lan). Comparing each column on its own would miss the
            // last when the port does not grow. The order below must use the same columns in the
            // same sequence.
            query.where(db::Expr{QStringLiteral("(%1, %2, %3) > (?, ?, ?)")
                                     .arg(jobs.address.qualifiedSql(), jobs.port.qualifiedSql(),
                                          jobs.connection.qualifiedSql()),
                                 {db::toSql(address), db::toSql(port), db::toSql(connection)}});
        }
        const QList<db::ColumnsRow> rows =
            co_await db.getColumns(query.orderBy({jobs.address.asc(), jobs.port.asc(), jobs.connection.asc()}).limit(1));
        if (rows.isEmpty()) break;
        printers << Destination{rows[0].read(jobs.address).value_or(QString()), rows[0].read(jobs.port).value_or(0),
                            rows[0].read(jobs.connection).value_or(QString())};
    }
    co_return printers;
}

// Gives 0 for an empty queue, a bound under which the id conditions select nothing as long as ids
// start at 1.
QCoro::Task<qint64> newestJob(const db::AppDatabase& db) {
    const db::PrintJobsTable& jobs = db.printJobs();
    const QList<db::ColumnsRow> newest =
        co_await db.getColumns(db::selectOnly(jobs, {jobs.id}).orderBy({jobs.id.desc()}).limit(1));
    co_return newest.isEmpty() ? 0 : newest[0].read(jobs.id).value_or(0);
}

// Awaits every task, all of them started already; the first failure is passed on once all ended.
template <class T>
QCoro::Task<void> awaitAll(std::vector<QCoro::Task<T>> tasks) {
    // The first exception is held back so that the remaining tasks are still awaited; throwing at
    // once would leave them running with nobody waiting for their end.
    std::exception_ptr failure;
    for (QCoro::Task<T>& task : tasks) {
        try {
            co_await std::move(task);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

// Makes the lane on first use. Jobs with the same address, port and connection share it, even when
// their printer rows differ, and the gate stays at a fixed place on the heap while other lanes are
// added.
FlushGate& PrintService::lane(const Destination& printer) {
    std::unique_ptr<FlushGate>& gate = _lanes[printer];
    if (!gate) gate = std::make_unique<FlushGate>();
    return *gate;
}

QCoro::Task<int> PrintService::flush() {
    const Lifetime::Alive open = _life.alive();
    // Printers are looked up among jobs up to this id only; each pass then takes its own bound
    // when it starts.
    const qint64 last = co_await newestJob(_db);
    if (!open) co_return 0;
    const QList<Destination> printers = co_await printersWithJobs(_db, last);
    if (!open) co_return 0;
    std::vector<QCoro::Task<int>> passes;
    // All requests are made before any is awaited, so the printers work side by side and a slow
    // one does not hold back the start of the next.
    for (const Destination& printer : printers)
        passes.push_back(lane(printer).request([this, printer] { return pass(printer); }));
    co_await awaitAll(std::move(passes));
    if (!open) co_return 0;
    const db::PrintJobsTable& jobs = _db.printJobs();
    // Covers jobs without an address too. If one printer fails at the first of its three jobs and
    // another prints both of its own, the result is 3, plus whatever else is pending.
    co_return static_cast<int>(co_await _db.count(jobs, jobs.status.equals(printJobStatus::pendiente)));
}

// Registers the jobs as awaited, asks their printers' lanes for passes, nudges the idle lanes of
// other printers and then waits for its own. Ids already printed, discarded or without an address
// drop out in the query, so there is nothing to wait for on their account.
QCoro::Task<void> PrintService::tryJobs(QList<qint64> ids) {
    const Lifetime::Alive open = _life.alive();
    const db::PrintJobsTable& jobs = _db.printJobs();
    const QList<db::ColumnsRow> rows = co_await _db.getColumns(
        db::selectOnly(jobs, {jobs.id, jobs.address, jobs.port, jobs.connection})
            .where(jobs.id.isIn(ids) && jobs.status.equals(printJobStatus::pendiente) &&
                   jobs.address.isBiggerThanValue(QStringLiteral(""))));
    if (!open) co_return;
    QList<qint64> mine;
    std::map<Destination, QList<qint64>> byPrinter;
    for (const db::ColumnsRow& r : rows) {
        const qint64 id = r.read(jobs.id).value_or(0);
        byPrinter[Destination{r.read(jobs.address).value_or(QString()), r.read(jobs.port).value_or(0),
                              r.read(jobs.connection).value_or(QString())}]
            << id;
        // Must be set before the lanes are asked, because a pass marks only the ids it finds here.
        _awaited.insert(id, false);
        mine << id;
    }
    // Their printers' passes start first.
    std::vector<QCoro::Task<std::optional<int>>> waits;
    for (const auto& entry : byPrinter) {
        const Destination printer = entry.first;
        const QList<qint64> onIt = entry.second;
        // The condition covers only this printer's own ids, so the wait can end while the pass
        // goes on with jobs that others queued. The list is captured by value, as the loop
        // variable is gone by then.
        waits.push_back(lane(printer).requestUntil([this, printer] { return pass(printer); },
                                                   [this, onIt] {
                                                       for (qint64 id : onIt)
                                                           if (!_awaited.value(id)) return false;
                                                       return true;
                                                   }));
    }
    // A failure while looking up the other printers is kept for later: the waits already started
    // must still be awaited and the awaited ids removed before it is thrown.
    std::exception_ptr failure;
    try {
        // The other printers get a pass too when they are idle, as on a flush, but nobody waits
        // for it.
        const QList<Destination> others = co_await printersWithJobs(_db, co_await newestJob(_db));
        if (open) {
            for (const Destination& printer : others)
                if (!byPrinter.contains(printer)) lane(printer).startIfIdle([this, printer] { return pass(printer); });
        }
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await awaitAll(std::move(waits));
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    // When the queue is gone, _awaited went with it and must not be touched.
    if (open)
        for (qint64 id : mine) _awaited.remove(id);
    if (failure) std::rethrow_exception(failure);
}

// Walks the printer's pending jobs upwards by id, sending one at a time and writing each outcome
// before looking for the next. Exceptions other than PrintException leave the pass, and the job in
// hand then stays pending with its attempts unchanged.
QCoro::Task<int> PrintService::pass(Destination printer) {
    // The pass may outlive the queue (its callers can stop waiting for it): after every wait it
    // checks that the queue is still there, and it keeps the transport alive while a ticket is out.
    const Lifetime::Alive open = _life.alive();
    const std::shared_ptr<PrintTransport> transport = _transport;
    const db::PrintJobsTable& jobs = _db.printJobs();
    // Jobs queued after the pass began wait for the next one.
    const qint64 last = co_await newestJob(_db);
    if (!open) co_return 0;
    std::optional<qint64> next = co_await nextJobOf(_db, printer, 0, last);
    // Each job is read when its turn comes, so one discarded meanwhile is not sent.
    while (open && next) {
        const qint64 id = *next;
        const std::optional<db::PrintJob> job = co_await _db.getSingleOrNull(
            db::select(jobs).where(jobs.id.equals(id) && jobs.status.equals(printJobStatus::pendiente)));
        if (!open) co_return 0;
        // A job that was printed or discarded since it was found is skipped: with jobs 4, 7 and 9,
        // discarding 7 in time takes the pass from 4 to 9.
        if (job) {
            std::optional<QString> failure;
            try {
                co_await transport->send(PrintTarget{job->connection, job->address.value_or(QString()),
                                                     static_cast<int>(job->port), static_cast<int>(job->paperWidthMm),
                                                     job->title},
                                         job->bytes);
            } catch (const PrintException& e) {
                failure = e.message();
            }
            if (!open) co_return 0;
            if (failure) {
                // The status is not written, so the job remains pending and the next pass begins
                // with it again.
                co_await _db.update(jobs, jobs.id.equals(id),
                                    db::PrintJobsCompanion{.attempts = job->attempts + 1,
                                                           .lastError = std::optional<QString>(*failure)});
            } else {
                // Marked only after send has returned, so a job whose sending throws is not taken
                // for printed.
                co_await _db.update(jobs, jobs.id.equals(id), db::PrintJobsCompanion{.status = printJobStatus::impreso});
            }
            if (!open) co_return 0;
            // The check keeps operator[] from adding ids nobody waits for. The mark comes before
            // progress(), so that a waiting condition evaluated then already sees this job as
            // tried, whether it was printed or failed.
            if (_awaited.contains(id)) _awaited[id] = true;
            lane(printer).progress();
            // The printer keeps the rest of its jobs, in order, for its next pass.
            if (failure) break;
        }
        next = co_await nextJobOf(_db, printer, id, last);
    }
    // The value carries no count; flush and printKitchenTickets count the pending rows themselves.
    co_return 0;
}

// Includes the jobs that no pass can reach for want of an address, whose lastError tells why.
Stream<QList<db::PrintJob>> PrintService::watchPending() const {
    const db::PrintJobsTable& jobs = _db.printJobs();
    return _db.watch(db::select(jobs).where(jobs.status.equals(printJobStatus::pendiente)).orderBy({jobs.id.asc()}));
}

// Removes the row whatever its status. A pass that has not read the job yet skips it; one that is
// already sending it goes on, and its later update finds no row.
QCoro::Task<qint64> PrintService::discard(qint64 jobId) {
    const db::PrintJobsTable& jobs = _db.printJobs();
    co_return co_await _db.deleteWhere(jobs, jobs.id.equals(jobId));
}

}  // namespace qv
