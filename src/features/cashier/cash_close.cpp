#include "features/cashier/cash_close.h"

#include "core/async/detach.h"

namespace qv {

CashClose::CashClose(const CashierRepository& repo, const TicketPreparer& tickets, SyncNow syncNow,
                     FailureHandler onLateFailure)
    : _repo(repo),
      _tickets(tickets),
      _syncNow(std::move(syncNow)),
      _onLateFailure(onLateFailure ? std::move(onLateFailure) : FailureHandler(reportDetachedError)) {}

QCoro::Task<CloseOutcome> CashClose::run(QString sessionId, CashierRepository::Counts counts, QString cashierName,
                                         QString terminalCode) const {
    CloseOutcome outcome;
    outcome.result = co_await _repo.closeSession(sessionId, counts, CloseReportBy{cashierName, terminalCode});
    if (_syncNow) {
        try {
            _syncNow();
        } catch (...) {
            _onLateFailure(std::current_exception());
        }
    }
    try {
        const TicketOutcome report = co_await _tickets.print(outcome.result.reportJobId.value_or(0));
        outcome.printed = report.printed;
        outcome.reportNotPrepared = report.notPrepared;
        outcome.reportStillOwed = report.stillOwed;
        if (report.detail) _onLateFailure(report.detail);
    } catch (...) {
        // The stand-in was not even read: it is still owed and comes back on the next retry.
        _onLateFailure(std::current_exception());
        outcome.reportNotPrepared = QStringLiteral("no se pudo leer la cola de impresión");
        outcome.reportStillOwed = true;
    }
    co_return outcome;
}

}  // namespace qv
