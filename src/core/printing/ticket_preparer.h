#pragma once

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
    // It stays owed (with its stand-in in the queue) and is tried again later.
    bool stillOwed = false;
    // The failure behind `notPrepared`, or behind a queued ticket that failed to print, for the log.
    std::exception_ptr detail;
    // Kitchen tickets: jobs of the whole queue still pending after the flush.
    int stillPending = 0;
};

// Lays out the tickets that committed changes owe (their stand-in jobs) and queues each in its
// stand-in's place: right after the change, and again at start and on every retry for those a
// crash or a failure left owed.
class TicketPreparer {
public:
    TicketPreparer(const db::AppDatabase& db, db::SettingsStore settings, PrintService& print);

    // The ticket owed by this stand-in job (an invoice or a close report), printed now or left in
    // the queue.
    QCoro::Task<TicketOutcome> print(qint64 standInId) const;
    // The kitchen tickets owed by the order's sends.
    QCoro::Task<TicketOutcome> printKitchenTickets(QString orderId) const;
    // Prepares every ticket still owed, oldest first; how many stay owed. Never fails for one
    // ticket: its reason is kept on its stand-in and logged.
    QCoro::Task<int> prepareOwed() const;

private:
    struct Owed {
        db::PrintJob job;
        TicketRequest request;
    };
    // The stand-ins still owed (of one reference), oldest first; unreadable ones are logged.
    QCoro::Task<QList<Owed>> owed(std::optional<QString> reference) const;
    QCoro::Task<TicketOutcome> prepare(Owed owed) const;
    QCoro::Task<QByteArray> receipt(const TicketRequest& request, QString& step) const;
    QCoro::Task<void> keepReason(StandIn standIn, QString reason) const;

public:
    // The reason kept on a stand-in whose ticket could not be prepared.
    static QString notPreparedText(const QString& reason);

    const db::AppDatabase& _db;
    db::SettingsStore _settings;
    PrintService& _print;
};

}  // namespace qv
