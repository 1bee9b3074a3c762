#pragma once

#include "core/data/local/settings_store.h"
#include "core/data/repositories/cashier_repository.h"
#include "core/printing/print_service.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <exception>
#include <functional>

namespace qv {

// A closed cash session, when its report was made, and whether the report printed now.
struct CloseOutcome {
    CloseResult result;
    QDateTime closedAt;
    bool printed = false;
};

// Closes a cash session with its blind count, asks for a sync and prints the close report.
// Once the close is committed, a failure reading the branch or printing the report goes to
// `onLateFailure` and never hides the result.
class CashClose {
public:
    using SyncNow = std::function<void()>;
    using FailureHandler = std::function<void(std::exception_ptr)>;

    CashClose(const CashierRepository& repo, PrintService& print, db::SettingsStore settings, SyncNow syncNow,
              FailureHandler onLateFailure = {}, Clock clock = systemNow);

    // `terminalCode` is empty on a demonstration terminal.
    QCoro::Task<CloseOutcome> run(QString sessionId, CashierRepository::Counts counts, QString cashierName,
                                  QString terminalCode) const;

private:
    QCoro::Task<bool> printReport(CloseResult result, QString sessionId, QDateTime closedAt, QString cashierName,
                                  QString terminalCode) const;

    const CashierRepository& _repo;
    PrintService& _print;
    db::SettingsStore _settings;
    SyncNow _syncNow;
    FailureHandler _onLateFailure;
    Clock _clock;
};

}  // namespace qv
