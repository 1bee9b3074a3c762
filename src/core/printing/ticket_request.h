#pragma once

#include "core/data/local/tables.h"
#include "core/domain/close_result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv::db {
class Tx;
}

namespace qv {

// Who a close report is printed for.
struct CloseReportBy {
    QString cashierName;
    QString terminalCode;  // empty on a demonstration terminal
};

// A ticket owed by a committed change (an invoice, a close, a send to the kitchen). It is written
// as a stand-in print job in the change's own transaction, so that neither a crash nor a failure
// before the ticket is laid out can lose it. The stand-in has no printer address, so the queue
// never sends it, and it holds this request where the ticket's bytes go until the ticket is
// prepared in its place.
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
    // The request a stand-in carries; nothing for a job that holds a ticket.
    static std::optional<TicketRequest> of(const db::PrintJob& job);

    // Writes the stand-in inside the caller's transaction; gives its job id.
    qint64 standIn(db::Tx& tx, const QString& reference, const QString& title, const QDateTime& now) const;
};

}  // namespace qv
