#pragma once

#include "core/data/repositories/cashier_repository.h"
#include "core/printing/ticket_preparer.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace qv {

// What the checkout asks the till to charge.
struct ChargeRequest {
    QString orderId;
    QString sessionId;
    QStringList itemIds;
    QList<PaymentInput> payments;
    qint64 tipCents = 0;
    QString customerName;  // as typed; the till trims it
    QString customerRtn;
    QString cashierName;  // printed on the ticket
};

// A committed charge and what became of its ticket.
struct ChargeOutcome {
    ChargeResult result;
    bool printed = false;
    // Why the ticket could not be prepared (a clause that follows "porque"); nothing when it
    // printed or waits in the print queue.
    std::optional<QString> ticketNotPrepared;
    // The ticket is still owed and will be prepared again on its own.
    bool ticketStillOwed = false;
};

// Charges through the till, then asks for a sync and prints the invoice ticket. Until the charge
// is committed its errors reach the caller (a CashierException is a refusal, nothing written).
// The charge owes its ticket in its own transaction; once committed nothing after it (reading
// the branch or range, building or printing the ticket) can hide it: the ticket is queued or says
// why not, and the failure's detail goes to `onLateFailure`.
class CheckoutCharge {
public:
    using SyncNow = std::function<void()>;
    using FailureHandler = std::function<void(std::exception_ptr)>;

    // `syncNow` may be empty (demonstration: no sync); `onLateFailure` defaults to the
    // application's handler of detached errors.
    CheckoutCharge(const CashierRepository& repo, const TicketPreparer& tickets, SyncNow syncNow,
                   FailureHandler onLateFailure = {});

    QCoro::Task<ChargeOutcome> run(ChargeRequest request) const;

private:
    const CashierRepository& _repo;
    const TicketPreparer& _tickets;
    SyncNow _syncNow;
    FailureHandler _onLateFailure;
};

}  // namespace qv
