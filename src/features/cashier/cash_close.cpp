/*
 * Closes the session first and handles its report second, returning both results in one outcome.
 */
#include "features/cashier/cash_close.h"

namespace qv {

CashClose::CashClose(const CashierRepository& repo, const TicketPreparer& tickets, SyncNow syncNow,
                     FailureHandler onLateFailure)
    : _repo(repo), _afterCommit(tickets, std::move(syncNow), std::move(onLateFailure)) {}

QCoro::Task<CloseOutcome> CashClose::run(QString sessionId, CashierRepository::Counts counts, QString cashierName,
                                         QString terminalCode) const {
    CloseOutcome outcome;
    // If this throws, nothing below runs and the caller gets the exception.
    outcome.result = co_await _repo.closeSession(sessionId, counts, CloseReportBy{cashierName, terminalCode});
    // Assigns only the base part, so the `result` stored above is kept.
    static_cast<TillTicketOutcome&>(outcome) = co_await _afterCommit.run(outcome.result.reportJobId);
    co_return outcome;
}

}  // namespace qv
