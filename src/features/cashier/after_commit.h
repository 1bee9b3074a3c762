#pragma once

#include "core/printing/ticket_preparer.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace qv {

// What became of the ticket that a committed till change owes.
struct TillTicketOutcome {
    bool printed = false;
    // Why the ticket could not be prepared (a clause that follows "porque"); nothing when it
    // printed or waits in the print queue.
    std::optional<QString> notPrepared;
    // The ticket is still owed and will be prepared again on its own.
    bool stillOwed = false;

    // "No se pudo preparar <what> porque …", or nothing when it was prepared.
    std::optional<QString> notPreparedSentence(const QString& what) const;
};

// What a charge and a cash close do once committed: ask for a sync, then print the ticket the
// commit owes. The change stands whatever happens here: the ticket is queued or says why not,
// and each failure's detail goes to `onLateFailure`.
class AfterCommit {
public:
    using SyncNow = std::function<void()>;
    using FailureHandler = std::function<void(std::exception_ptr)>;

    // `syncNow` may be empty (demonstration: no sync); `onLateFailure` defaults to the
    // application's handler of detached errors.
    AfterCommit(const TicketPreparer& tickets, SyncNow syncNow, FailureHandler onLateFailure);

    QCoro::Task<TillTicketOutcome> run(std::optional<qint64> ticketJobId) const;

private:
    const TicketPreparer& _tickets;
    SyncNow _syncNow;
    FailureHandler _onLateFailure;
};

}  // namespace qv
