#include "features/cashier/checkout_charge.h"

#include "core/async/detach.h"

namespace qv {

CheckoutCharge::CheckoutCharge(const CashierRepository& repo, const TicketPreparer& tickets, SyncNow syncNow,
                               FailureHandler onLateFailure)
    : _repo(repo),
      _tickets(tickets),
      _syncNow(std::move(syncNow)),
      _onLateFailure(onLateFailure ? std::move(onLateFailure) : FailureHandler(reportDetachedError)) {}

QCoro::Task<ChargeOutcome> CheckoutCharge::run(ChargeRequest request) const {
    ChargeOutcome outcome;
    outcome.result = co_await _repo.charge(request.orderId, request.itemIds, request.payments, request.sessionId,
                                           request.tipCents, request.customerName, request.customerRtn,
                                           request.cashierName);
    // Committed, with its ticket owed: from here on every failure is reported and the charge stands.
    if (_syncNow) {
        try {
            _syncNow();
        } catch (...) {
            _onLateFailure(std::current_exception());
        }
    }
    try {
        const TicketOutcome ticket = co_await _tickets.print(outcome.result.ticketJobId.value_or(0));
        outcome.printed = ticket.printed;
        outcome.ticketNotPrepared = ticket.notPrepared;
        outcome.ticketStillOwed = ticket.stillOwed;
        if (ticket.detail) _onLateFailure(ticket.detail);
    } catch (...) {
        // The stand-in was not even read: it is still owed and comes back on the next retry.
        _onLateFailure(std::current_exception());
        outcome.ticketNotPrepared = QStringLiteral("no se pudo leer la cola de impresión");
        outcome.ticketStillOwed = true;
    }
    co_return outcome;
}

}  // namespace qv
