#pragma once

#include "core/data/repositories/cashier_repository.h"
#include "core/printing/ticket_preparer.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace qv {

// A closed cash session and what became of its report.
struct CloseOutcome {
    CloseResult result;
    bool printed = false;
    // Why the report could not be prepared (a clause that follows "porque"); nothing when it
    // printed or waits in the print queue.
    std::optional<QString> reportNotPrepared;
    // The report is still owed and will be prepared again on its own.
    bool reportStillOwed = false;
};

// Closes a cash session with its blind count, asks for a sync and prints the close report. The
// close owes its report in its own transaction; once committed, a failure reading the branch or
// printing the report never hides the result: the report is queued or says why not, and the
// failure's detail goes to `onLateFailure`.
class CashClose {
public:
    using SyncNow = std::function<void()>;
    using FailureHandler = std::function<void(std::exception_ptr)>;

    CashClose(const CashierRepository& repo, const TicketPreparer& tickets, SyncNow syncNow,
              FailureHandler onLateFailure = {});

    // `terminalCode` is empty on a demonstration terminal.
    QCoro::Task<CloseOutcome> run(QString sessionId, CashierRepository::Counts counts, QString cashierName,
                                  QString terminalCode) const;

private:
    const CashierRepository& _repo;
    const TicketPreparer& _tickets;
    SyncNow _syncNow;
    FailureHandler _onLateFailure;
};

}  // namespace qv
