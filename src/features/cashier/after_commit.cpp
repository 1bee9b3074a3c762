/*
 * Asks for a sync, waits for the ticket and turns a failure of either into a call to the failure
 * handler, so the caller gets an outcome instead of the exception.
 */
#include "features/cashier/after_commit.h"

#include "core/async/detach.h"

namespace qv {

// `stillOwed` matters only with a reason present. The three texts go into one arg() call, so a
// "%2" inside `what` is not substituted again.
std::optional<QString> TillTicketOutcome::notPreparedSentence(const QString& what) const {
    if (!notPrepared) return std::nullopt;
    return QStringLiteral("No se pudo preparar %1 porque %2%3")
        .arg(what, *notPrepared, stillOwed ? QStringLiteral("; se volverá a intentar solo.") : QStringLiteral("."));
}

AfterCommit::AfterCommit(const TicketPreparer& tickets, SyncNow syncNow, FailureHandler onLateFailure)
    : _tickets(tickets),
      _syncNow(std::move(syncNow)),
      _onLateFailure(onLateFailure ? std::move(onLateFailure) : FailureHandler(reportDetachedError)) {}

// The sync is started but not awaited, so printing does not depend on its result.
QCoro::Task<TillTicketOutcome> AfterCommit::run(std::optional<qint64> ticketJobId) const {
    if (_syncNow) {
        try {
            _syncNow();
        } catch (...) {
            _onLateFailure(std::current_exception());
        }
    }
    TillTicketOutcome owed;
    try {
        // Called without a job id too, which is passed as 0.
        const TicketOutcome ticket = co_await _tickets.print(ticketJobId.value_or(0));
        owed.printed = ticket.printed;
        owed.notPrepared = ticket.notPrepared;
        owed.stillOwed = ticket.stillOwed;
        if (ticket.detail) _onLateFailure(ticket.detail);
    } catch (...) {
        // The stand-in was not even read: it is still owed and comes back on the next retry.
        _onLateFailure(std::current_exception());
        owed.notPrepared = QStringLiteral("no se pudo leer la cola de impresión");
        owed.stillOwed = true;
    }
    co_return owed;
}

}  // namespace qv
