#include "core/printing/print_service.h"

#include "core/data/local/query.h"
#include "core/printing/flush_gate.h"
#include "core/printing/kitchen_ticket.h"
#include "core/printing/print_exception.h"

#include <QHash>
#include <QPointer>

#include <utility>

namespace qv {

namespace {

const QString kPending = QStringLiteral("pendiente");
const QString kPrinted = QStringLiteral("impreso");

bool usable(const db::Printer& p) {
    return (p.connection == QLatin1String("lan") || p.connection == QLatin1String("windows")) && p.address &&
           !p.address->isEmpty();
}

// The job's printer columns, copied so that later printer changes leave queued jobs alone.
void setPrinter(db::PrintJobsCompanion& job, const std::optional<db::Printer>& printer) {
    if (!printer) return;
    job.printerId = std::optional<qint64>(printer->id);
    job.printerName = std::optional<QString>(printer->name);
    if (usable(*printer)) job.address = printer->address;
    job.port = printer->port;
    job.connection = printer->connection;
    job.paperWidthMm = printer->paperWidthMm;
}

QString destinationOf(const db::Order& order, const std::optional<db::DiningTable>& table) {
    if (table) return table->name;
    if (order.channel == QLatin1String("llevar")) return QStringLiteral("Para llevar");
    if (order.channel == QLatin1String("domicilio")) return QStringLiteral("A domicilio");
    return QStringLiteral("Pedido");
}

}  // namespace

PrintService::PrintService(const db::AppDatabase& db, std::shared_ptr<PrintTransport> transport, Clock clock)
    : _db(db), _transport(std::move(transport)), _clock(std::move(clock)), _gate(std::make_unique<FlushGate>()) {}

PrintService::~PrintService() = default;

QCoro::Task<int> PrintService::printKitchenTickets(QList<db::OrderItem> lines, QString orderId, QString staffName,
                                                   std::optional<StandIn> standIn) {
    if (lines.isEmpty()) co_return 0;
    const db::OrdersTable& orders = _db.orders();
    const db::Order order = co_await _db.getSingle(db::select(orders).where(orders.id.equals(orderId)));

    std::optional<db::DiningTable> table;
    if (order.tableId) {
        const db::DiningTablesTable& tables = _db.diningTables();
        table = co_await _db.getSingleOrNull(db::select(tables).where(tables.id.equals(*order.tableId)));
    }
    const QString destination = destinationOf(order, table);

    QStringList lineIds;
    for (const db::OrderItem& l : lines) lineIds << l.id;
    const db::OrderItemModifiersTable& mods = _db.orderItemModifiers();
    const QList<db::OrderItemModifier> options =
        co_await _db.get(db::select(mods).where(mods.orderItemId.isIn(lineIds)));

    QHash<qint64, QString> stationNames;
    for (const db::KitchenStation& s : co_await _db.get(db::select(_db.kitchenStations())))
        stationNames.insert(s.id, s.name);

    const db::PrintersTable& printers = _db.printers();
    const QList<db::Printer> kitchenPrinters = co_await _db.get(
        db::select(printers)
            .where(printers.purpose.isIn(QStringList{QStringLiteral("comanda"), QStringLiteral("ambos")}))
            .orderBy({printers.id.asc()}));

    // Lines grouped by station, groups in the order of their first lines.
    QList<std::optional<qint64>> groupOrder;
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
        const QString stationName =
            station && stationNames.contains(*station) ? stationNames.value(*station) : QStringLiteral("Cocina");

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

        const QDateTime sentAt = groupLines.first().sentAt.value_or(_clock());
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
    co_await enqueue(jobs, standIn);
    co_return co_await flush();
}

QCoro::Task<std::optional<db::Printer>> PrintService::receiptPrinter() {
    const db::PrintersTable& printers = _db.printers();
    co_return co_await _db.getSingleOrNull(
        db::select(printers)
            .where(printers.purpose.isIn(QStringList{QStringLiteral("factura"), QStringLiteral("ambos")}))
            .orderBy({printers.id.asc()})
            .limit(1));
}

QCoro::Task<bool> PrintService::printReceipt(QByteArray bytes, QString reference, QString title,
                                             std::optional<StandIn> standIn) {
    const std::optional<db::Printer> printer = co_await receiptPrinter();
    auto job = db::PrintJobsCompanion::insert(
        {.orderId = reference, .title = title, .bytes = bytes, .createdAt = _clock()});
    setPrinter(job, printer);
    if (!printer || !usable(*printer))
        job.lastError = std::optional<QString>(QStringLiteral("No hay impresora de facturas configurada."));
    const std::optional<qint64> queued = co_await enqueue({job}, standIn);
    const qint64 id = queued ? *queued : standIn->jobId;
    // Waits for this job only: printers tried after it, dead ones included, do not hold it up.
    QPointer<FlushGate> gate(_gate.get());
    _awaited.insert(id, false);
    try {
        co_await _gate->requestUntil([this] { return flushOnce(); }, [this, id] { return _awaited.value(id); });
    } catch (...) {
        if (gate) _awaited.remove(id);
        throw;
    }
    _awaited.remove(id);
    const db::PrintJobsTable& jobs = _db.printJobs();
    const std::optional<db::PrintJob> stored = co_await _db.getSingleOrNull(db::select(jobs).where(jobs.id.equals(id)));
    co_return stored && stored->status == kPrinted;
}

QCoro::Task<std::optional<qint64>> PrintService::enqueue(QList<db::PrintJobsCompanion> jobs,
                                                          std::optional<StandIn> standIn) {
    co_return co_await _db.transaction([jobs, standIn](db::Tx& tx) -> std::optional<qint64> {
        const db::PrintJobsTable& t = tx.db().printJobs();
        qsizetype next = 0;
        std::optional<qint64> first;
        if (standIn) {
            // Prepared by another run, or discarded by staff: nothing is queued again.
            const std::optional<db::PrintJob> current =
                tx.getSingleOrNull(db::select(t).where(t.id.equals(standIn->jobId)));
            if (!current || current->bytes != standIn->request || jobs.isEmpty()) return std::nullopt;
            // The first ticket takes the stand-in's row, every column of it.
            db::PrintJobsCompanion row = jobs.first();
            if (!row.printerId.present()) row.printerId = std::optional<qint64>();
            if (!row.printerName.present()) row.printerName = std::optional<QString>();
            if (!row.address.present()) row.address = std::optional<QString>();
            if (!row.port.present()) row.port = qint64(9100);
            if (!row.connection.present()) row.connection = QStringLiteral("lan");
            if (!row.paperWidthMm.present()) row.paperWidthMm = qint64(80);
            if (!row.lastError.present()) row.lastError = std::optional<QString>();
            tx.update(t, t.id.equals(standIn->jobId), row);
            first = standIn->jobId;
            next = 1;
        }
        for (; next < jobs.size(); ++next) {
            const qint64 id = tx.insert(t, jobs[next]);
            if (!first) first = id;
        }
        return first;
    });
}

QCoro::Task<int> PrintService::receiptPaperWidth() {
    const std::optional<db::Printer> printer = co_await receiptPrinter();
    co_return printer ? static_cast<int>(printer->paperWidthMm) : 80;
}

QCoro::Task<int> PrintService::flush() {
    co_return co_await _gate->request([this] { return flushOnce(); });
}

namespace {

// The jobs of one printer, sent in id order; `next` is the id of its next job, none once the
// printer failed or has nothing more.
struct Lane {
    QString address;
    qint64 port = 0;
    QString connection;
    std::optional<qint64> next;
};

db::Expr laneJobs(const db::PrintJobsTable& jobs, const Lane& lane, qint64 after, qint64 last) {
    return jobs.status.equals(kPending) && jobs.address.equals(lane.address) && jobs.port.equals(lane.port) &&
           jobs.connection.equals(lane.connection) && jobs.id.isBiggerThanValue(after) &&
           jobs.id.isSmallerOrEqualValue(last);
}

// Each step is one seek of the queue's index, so a run costs the same however many jobs wait.
QCoro::Task<std::optional<qint64>> nextJobOf(const db::AppDatabase& db, const Lane& lane, qint64 after, qint64 last) {
    const db::PrintJobsTable& jobs = db.printJobs();
    const QList<db::ColumnsRow> rows = co_await db.getColumns(
        db::selectOnly(jobs, {jobs.id}).where(laneJobs(jobs, lane, after, last)).orderBy({jobs.id.asc()}).limit(1));
    if (rows.isEmpty()) co_return std::nullopt;
    co_return rows[0].read(jobs.id);
}

// Every printer with a pending job that has an address, one seek each.
QCoro::Task<QList<Lane>> lanesOf(const db::AppDatabase& db, qint64 last) {
    const db::PrintJobsTable& jobs = db.printJobs();
    QList<Lane> lanes;
    for (;;) {
        auto query = db::selectOnly(jobs, {jobs.address, jobs.port, jobs.connection})
                         .where(jobs.status.equals(kPending) && jobs.id.isSmallerOrEqualValue(last));
        if (lanes.isEmpty()) {
            query.where(jobs.address.isBiggerThanValue(QStringLiteral("")));
        } else {
            // Past the printer found last, as one comparison, so that it is a seek and not a walk
            // over that printer's jobs.
            const Lane& previous = lanes.last();
            query.where(db::Expr{QStringLiteral("(%1, %2, %3) > (?, ?, ?)")
                                     .arg(jobs.address.qualifiedSql(), jobs.port.qualifiedSql(),
                                          jobs.connection.qualifiedSql()),
                                 {db::toSql(previous.address), db::toSql(previous.port),
                                  db::toSql(previous.connection)}});
        }
        const QList<db::ColumnsRow> rows =
            co_await db.getColumns(query.orderBy({jobs.address.asc(), jobs.port.asc(), jobs.connection.asc()}).limit(1));
        if (rows.isEmpty()) break;
        lanes << Lane{rows[0].read(jobs.address).value_or(QString()), rows[0].read(jobs.port).value_or(0),
                      rows[0].read(jobs.connection).value_or(QString()), std::nullopt};
    }
    co_return lanes;
}

}  // namespace

QCoro::Task<int> PrintService::flushOnce() {
    // The run may outlive the queue (a receipt stops waiting for it): after every wait it checks
    // that the queue is still there, and it keeps the transport alive while a ticket is out.
    const QPointer<FlushGate> open(_gate.get());
    const std::shared_ptr<PrintTransport> transport = _transport;
    const db::PrintJobsTable& jobs = _db.printJobs();
    // Jobs queued after the run began wait for the next run.
    const QList<db::ColumnsRow> newest =
        co_await _db.getColumns(db::selectOnly(jobs, {jobs.id}).orderBy({jobs.id.desc()}).limit(1));
    if (!open) co_return 0;
    const qint64 last = newest.isEmpty() ? 0 : newest[0].read(jobs.id).value_or(0);
    // Jobs go one at a time, each printer's in id order, each looked up when its turn comes, so a
    // job discarded meanwhile is not sent. A printer that fails keeps its other jobs for the next
    // run, and there waits until every other printer is done: its time-out holds up nobody.
    QList<Lane> lanes = co_await lanesOf(_db, last);
    if (!open) co_return 0;
    for (Lane& lane : lanes) {
        lane.next = co_await nextJobOf(_db, lane, 0, last);
        if (!open) co_return 0;
    }
    const auto keyOf = [](const Lane& lane) { return std::tuple(lane.address, lane.port, lane.connection); };
    bool triedFailed = false;
    // Healthy printers by id; then the failed ones, the one left longest first.
    const auto rank = [&](const Lane& lane) {
        const auto failed = _failing.find(keyOf(lane));
        return std::tuple(failed != _failing.end(), failed != _failing.end() ? failed->second : 0, *lane.next);
    };
    for (;;) {
        Lane* turn = nullptr;
        for (Lane& lane : lanes)
            if (lane.next && (!turn || rank(lane) < rank(*turn))) turn = &lane;
        if (!turn) break;
        // Only failed printers are left. Once one of them had its try, a flush already waiting goes
        // first and the others wait for it; trying one per run still reaches each in turn.
        const bool failed = _failing.contains(keyOf(*turn));
        if (failed && triedFailed && _gate->awaited()) break;
        triedFailed = triedFailed || failed;
        const qint64 id = *turn->next;
        const std::optional<db::PrintJob> job =
            co_await _db.getSingleOrNull(db::select(jobs).where(jobs.id.equals(id) && jobs.status.equals(kPending)));
        if (!open) co_return 0;
        if (!job) {
            turn->next = co_await nextJobOf(_db, *turn, id, last);
            if (!open) co_return 0;
            continue;
        }
        PrintTarget target{job->connection, *job->address, static_cast<int>(job->port),
                           static_cast<int>(job->paperWidthMm), job->title};
        std::optional<QString> failure;
        try {
            co_await transport->send(std::move(target), job->bytes);
        } catch (const PrintException& e) {
            failure = e.message();
        }
        if (!open) co_return 0;
        if (failure) {
            co_await _db.update(jobs, jobs.id.equals(job->id),
                                db::PrintJobsCompanion{.attempts = job->attempts + 1,
                                                       .lastError = std::optional<QString>(*failure)});
            if (!open) co_return 0;
            _failing[keyOf(*turn)] = ++_failures;
        } else {
            co_await _db.update(jobs, jobs.id.equals(job->id), db::PrintJobsCompanion{.status = kPrinted});
            if (!open) co_return 0;
            _failing.erase(keyOf(*turn));
        }
        if (_awaited.contains(id)) _awaited[id] = true;
        _gate->progress();
        if (failure) {
            turn->next = std::nullopt;
            continue;
        }
        turn->next = co_await nextJobOf(_db, *turn, id, last);
        if (!open) co_return 0;
    }
    co_return static_cast<int>(co_await _db.count(jobs, jobs.status.equals(kPending)));
}

Stream<QList<db::PrintJob>> PrintService::watchPending() const {
    const db::PrintJobsTable& jobs = _db.printJobs();
    return _db.watch(db::select(jobs).where(jobs.status.equals(kPending)).orderBy({jobs.id.asc()}));
}

QCoro::Task<qint64> PrintService::discard(qint64 jobId) {
    const db::PrintJobsTable& jobs = _db.printJobs();
    co_return co_await _db.deleteWhere(jobs, jobs.id.equals(jobId));
}

}  // namespace qv
