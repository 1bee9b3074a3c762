#pragma once

#include "core/data/local/tables.h"
#include "core/domain/close_result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv::db {
class AppDatabase;
class Tx;
struct Expr;
}

namespace qv {

// Who a close report is printed for.
struct CloseReportBy {
    QString cashierName;
    QString terminalCode;  // empty on a demonstration terminal
};

// What a ticket owed by a committed change (an invoice, a close, a send to the kitchen) needs to
// be laid out. It is written as a print job of its own in the change's own transaction, so that
// neither a crash nor a failure before the ticket is laid out can lose it (`OwedTicket`).
struct TicketRequest {
    enum class Kind { invoice, closeReport, kitchen };

    Kind kind = Kind::invoice;
    QString staffName;  // the cashier or waiter the ticket names
    QString invoiceId;
    QStringList lineIds;  // the lines sent together
    CloseResult close;    // the figures as they were at the close
    QDateTime closedAt;
    QString terminalCode;

    static TicketRequest invoice(const QString& invoiceId, const QString& cashierName);
    static TicketRequest closeReport(const CloseResult& close, const QDateTime& closedAt, const CloseReportBy& by);
    static TicketRequest kitchen(const QStringList& lineIds, const QString& waiterName);

    // "Factura <number>", or "Factura" for a ticket without number.
    static QString invoiceTitle(const std::optional<QString>& number);

    QByteArray toBytes() const;
    // The request an owed ticket's job holds; nothing for a job that holds a ticket. Throws when
    // the request does not read.
    static std::optional<TicketRequest> of(const db::PrintJob& job);

    // Writes the owed ticket inside the caller's transaction; gives its job id.
    qint64 standIn(db::Tx& tx, const QString& reference, const QString& title, const QDateTime& now) const;
};

// A ticket that a committed change owes and that is not laid out yet. Its print job has no
// printer, so the queue never sends it, and holds the request where the ticket's bytes go until
// the ticket is laid out in its place (the job then becomes an ordinary one, same id).
struct OwedTicket {
    qint64 jobId = 0;
    QString reference;  // the job's "order_id": the order, or the cash session of a close
    QString title;
    std::optional<QString> reason;  // what the queue shows under it
    TicketRequest request;

    // The jobs of "print_jobs" that hold owed tickets.
    static db::Expr in(const db::PrintJobsTable& jobs);
    // Whether the job still holds its owed ticket, neither laid out nor discarded since.
    static bool stillOwed(db::Tx& tx, qint64 jobId);
    // The owed tickets, all or those of one reference, oldest first. A job whose request does not
    // read is left out and logged.
    static QCoro::Task<QList<OwedTicket>> read(const db::AppDatabase& db, std::optional<QString> reference);
    // The owed ticket a job holds; nothing when it holds a ticket. Throws when its request does
    // not read.
    static std::optional<OwedTicket> of(const db::PrintJob& job);
};

}  // namespace qv
