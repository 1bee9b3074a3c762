#include "features/cashier/cash_close.h"

#include "core/async/detach.h"
#include "core/printing/close_ticket.h"
#include "core/printing/receipt_brand.h"

namespace qv {

CashClose::CashClose(const CashierRepository& repo, PrintService& print, db::SettingsStore settings, SyncNow syncNow,
                     FailureHandler onLateFailure, Clock clock)
    : _repo(repo),
      _print(print),
      _settings(std::move(settings)),
      _syncNow(std::move(syncNow)),
      _onLateFailure(onLateFailure ? std::move(onLateFailure) : FailureHandler(reportDetachedError)),
      _clock(std::move(clock)) {}

QCoro::Task<CloseOutcome> CashClose::run(QString sessionId, CashierRepository::Counts counts, QString cashierName,
                                         QString terminalCode) const {
    CloseOutcome outcome;
    outcome.result = co_await _repo.closeSession(sessionId, counts);
    outcome.closedAt = _clock();
    if (_syncNow) {
        try {
            _syncNow();
        } catch (...) {
            _onLateFailure(std::current_exception());
        }
    }
    try {
        outcome.printed = co_await printReport(outcome.result, sessionId, outcome.closedAt, cashierName, terminalCode);
    } catch (...) {
        _onLateFailure(std::current_exception());
        outcome.printed = false;
    }
    co_return outcome;
}

QCoro::Task<bool> CashClose::printReport(CloseResult result, QString sessionId, QDateTime closedAt,
                                         QString cashierName, QString terminalCode) const {
    const int width = co_await _print.receiptPaperWidth();
    const ReceiptBrand brand = co_await ReceiptBrand::load(_settings, width);
    const std::optional<BranchInfo> branch = co_await _repo.branch();
    const QByteArray ticket = buildCloseTicket(branch, brand, cashierName, closedAt, width, result, terminalCode);
    co_return co_await _print.printReceipt(ticket, sessionId, QStringLiteral("Cierre de caja"));
}

}  // namespace qv
