#pragma once

#include "core/data/local/settings_store.h"
#include "core/data/repositories/cashier_repository.h"
#include "core/printing/print_service.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

namespace qv {

// What the checkout asks the till to charge.
struct ChargeRequest {
    QString orderId;
    QString sessionId;
    QStringList itemIds;
    QList<PaymentInput> payments;
    qint64 tipCents = 0;
    QString customerName;  // as typed; the till trims it
    QString customerRtn;
    QString cashierName;  // printed on the ticket
};

// A committed charge and whether its ticket printed now.
struct ChargeOutcome {
    ChargeResult result;
    bool printed = false;
};

// Charges through the till, then asks for a sync and prints the invoice ticket. Until the charge
// is committed its errors reach the caller (a CashierException is a refusal, nothing written);
// once it is committed nothing after it (reading the branch or range, building or printing the
// ticket) can hide it: such a failure goes to `onLateFailure` and the ticket counts as not printed.
class CheckoutCharge {
public:
    using SyncNow = std::function<void()>;
    using FailureHandler = std::function<void(std::exception_ptr)>;

    // `syncNow` may be empty (demonstration: no sync); `onLateFailure` defaults to the
    // application's handler of detached errors.
    CheckoutCharge(const CashierRepository& repo, PrintService& print, db::SettingsStore settings, SyncNow syncNow,
                   FailureHandler onLateFailure = {});

    QCoro::Task<ChargeOutcome> run(ChargeRequest request) const;

    // "Factura <number>", or "Factura" for a ticket without number.
    static QString printTitle(const db::Invoice& invoice);

private:
    QCoro::Task<bool> printTicket(ChargeResult result, QString orderId, QString cashierName) const;

    const CashierRepository& _repo;
    PrintService& _print;
    db::SettingsStore _settings;
    SyncNow _syncNow;
    FailureHandler _onLateFailure;
};

}  // namespace qv
