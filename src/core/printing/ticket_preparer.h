#pragma once

#include "core/async/lifetime.h"
#include "core/data/local/app_database.h"
#include "core/data/local/settings_store.h"
#include "core/printing/print_service.h"
#include "core/printing/ticket_request.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>

namespace qv {

// What became of a ticket owed by a committed change.
struct TicketOutcome {
    bool printed = false;
    // Why the ticket could not be prepared, as a Spanish clause that follows "porque"; nothing once
    // it is queued as a ticket.
    std::optional<QString> notPrepared;
    // It stays owed (in the queue) and is tried again later.
    bool stillOwed = false;
    // The failure behind `notPrepared`, or behind a queued ticket that failed to print, for the log.
    std::exception_ptr detail;
    // Kitchen tickets: how many of the tickets of this send did not print.
    int unprinted = 0;
};

// Lays out the tickets that committed changes owe and queues each in its owed ticket's place:
// right after the change, and again at start and on every retry for those a crash or a failure
// left owed.
class TicketPreparer {
public:
    TicketPreparer(const db::AppDatabase& db, db::SettingsStore settings, PrintService& print);

    // The ticket owed in job `owedJobId` (an invoice or a close report), printed now or left in
    // the queue.
    QCoro::Task<TicketOutcome> print(qint64 owedJobId) const;
    // The kitchen tickets owed by the order's sends.
    QCoro::Task<TicketOutcome> printKitchenTickets(QString orderId) const;
    // Lays out every ticket still owed, oldest first, and only then gives every printer a pass, so
    // that each printer prints its own at its own pace, whatever another does; how many stay owed.
    // Never fails for one ticket: its reason is kept on its job and logged.
    QCoro::Task<int> prepareOwed() const;
    // What the retry does, on its tick and on the staff's request: the same, and the number of
    // jobs still pending.
    QCoro::Task<int> retry() const;

    // The reason kept on an owed ticket that could not be prepared.
    static QString notPreparedText(const QString& reason);

private:
    // Whether a ticket laid out is tried on its printer at once, or left to its printer's next pass.
    enum class Printing { now, onNextPass };

    // Lays out every ticket still owed without trying any; how many stay owed.
    QCoro::Task<int> layOutOwed() const;
    QCoro::Task<TicketOutcome> prepare(OwedTicket owed, Printing printing = Printing::now) const;
    QCoro::Task<QByteArray> receipt(const TicketRequest& request, QString& step) const;
    // Keeps the reason on the owed ticket; whether it is still owed.
    QCoro::Task<bool> keepReason(qint64 owedJobId, QString reason) const;

    const db::AppDatabase& _db;
    db::SettingsStore _settings;
    PrintService& _print;
    // Last: a run still waiting when the preparer goes stops there (the ticket stays owed).
    Lifetime _life;
};

}  // namespace qv
