#pragma once

#include "core/data/repositories/cashier_repository.h"
#include "features/cashier/after_commit.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>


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
struct ChargeOutcome : TillTicketOutcome {
    ChargeResult result;
};

// Charges through the till, then asks for a sync and prints the invoice ticket. Until the charge
// is committed its errors reach the caller (a CashierException is a refusal, nothing written).
// The charge owes its ticket in its own transaction; once committed nothing after it (reading
// the branch or range, building or printing the ticket) can hide it: the ticket is queued or says
// why not, and the failure's detail goes to `onLateFailure`.
class CheckoutCharge {
public:
    using SyncNow = AfterCommit::SyncNow;
    using FailureHandler = AfterCommit::FailureHandler;

    // `syncNow` may be empty (demonstration: no sync); `onLateFailure` defaults to the
    // application's handler of detached errors.
    CheckoutCharge(const CashierRepository& repo, const TicketPreparer& tickets, SyncNow syncNow,
                   FailureHandler onLateFailure = {});

    QCoro::Task<ChargeOutcome> run(ChargeRequest request) const;

private:
    const CashierRepository& _repo;
    AfterCommit _afterCommit;
};

}  // namespace qv
