/*
 * Commits a charge through the repository, then hands its ticket to the after-commit steps; a
 * charge that throws never reaches them.
 */
#include "features/cashier/checkout_charge.h"

namespace qv {

CheckoutCharge::CheckoutCharge(const CashierRepository& repo, const TicketPreparer& tickets, SyncNow syncNow,
                               FailureHandler onLateFailure)
    : _repo(repo), _afterCommit(tickets, std::move(syncNow), std::move(onLateFailure)) {}

QCoro::Task<ChargeOutcome> CheckoutCharge::run(ChargeRequest request) const {
    ChargeOutcome outcome;
    outcome.result = co_await _repo.charge(request.orderId, request.itemIds, request.payments, request.sessionId,
                                           request.tipCents, request.customerName, request.customerRtn,
                                           request.cashierName);
    // Assigns the base part alone, so the ticket's fate is filled in and `result` from the charge
    // stays as it is.
    static_cast<TillTicketOutcome&>(outcome) = co_await _afterCommit.run(outcome.result.ticketJobId);
    co_return outcome;
}

}  // namespace qv
