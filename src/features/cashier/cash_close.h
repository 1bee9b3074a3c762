#pragma once

#include "core/data/repositories/cashier_repository.h"
#include "features/cashier/after_commit.h"

#include <QCoroTask>
#include <QString>


namespace qv {

// A closed cash session and what became of its report.
struct CloseOutcome : TillTicketOutcome {
    CloseResult result;
};

// Closes a cash session with its blind count, asks for a sync and prints the close report. The
// close owes its report in its own transaction; once committed, a failure reading the branch or
// printing the report never hides the result: the report is queued or says why not, and the
// failure's detail goes to `onLateFailure`.
class CashClose {
public:
    using SyncNow = AfterCommit::SyncNow;
    using FailureHandler = AfterCommit::FailureHandler;

    CashClose(const CashierRepository& repo, const TicketPreparer& tickets, SyncNow syncNow,
              FailureHandler onLateFailure = {});

    // `terminalCode` is empty on a demonstration terminal.
    QCoro::Task<CloseOutcome> run(QString sessionId, CashierRepository::Counts counts, QString cashierName,
                                  QString terminalCode) const;

private:
    const CashierRepository& _repo;
    AfterCommit _afterCommit;
};

}  // namespace qv
