#include "features/cashier/checkout_charge.h"

#include "core/async/detach.h"
#include "core/printing/invoice_ticket.h"
#include "core/printing/receipt_brand.h"

namespace qv {

CheckoutCharge::CheckoutCharge(const CashierRepository& repo, PrintService& print, db::SettingsStore settings,
                               SyncNow syncNow, FailureHandler onLateFailure)
    : _repo(repo),
      _print(print),
      _settings(std::move(settings)),
      _syncNow(std::move(syncNow)),
      _onLateFailure(onLateFailure ? std::move(onLateFailure) : FailureHandler(reportDetachedError)) {}

QString CheckoutCharge::printTitle(const db::Invoice& invoice) {
    return (QStringLiteral("Factura ") + invoice.number.value_or(QString())).trimmed();
}

QCoro::Task<ChargeOutcome> CheckoutCharge::run(ChargeRequest request) const {
    ChargeOutcome outcome;
    outcome.result = co_await _repo.charge(request.orderId, request.itemIds, request.payments, request.sessionId,
                                           request.tipCents, request.customerName, request.customerRtn);
    // Committed: from here on every failure is reported and the charge still stands.
    if (_syncNow) {
        try {
            _syncNow();
        } catch (...) {
            _onLateFailure(std::current_exception());
        }
    }
    try {
        outcome.printed = co_await printTicket(outcome.result, request.orderId, request.cashierName);
    } catch (...) {
        _onLateFailure(std::current_exception());
        outcome.printed = false;
    }
    co_return outcome;
}

QCoro::Task<bool> CheckoutCharge::printTicket(ChargeResult result, QString orderId, QString cashierName) const {
    std::optional<BranchInfo> branch = co_await _repo.branch();
    if (!branch) branch = BranchInfo{.name = QStringLiteral("Quenvira"), .suggestedTipPercent = 10};
    const int width = co_await _print.receiptPaperWidth();
    const ReceiptBrand brand = co_await ReceiptBrand::load(_settings, width);
    const QString title = printTitle(result.invoice);
    const std::optional<InvoiceRangeInfo> range = co_await _repo.invoiceRange();
    const QByteArray ticket = buildInvoiceTicket(*branch, brand, cashierName, result.invoice, result.items, width,
                                                 result.payments, range, result.tipCents);
    co_return co_await _print.printReceipt(ticket, orderId, title);
}

}  // namespace qv
