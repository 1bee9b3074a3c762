#pragma once

#include "core/async/stream.h"
#include "core/data/local/app_database.h"
#include "core/data/local/settings_store.h"
#include "core/data/repositories/charge_result.h"
#include "core/data/repositories/outbox.h"
#include "core/data/repositories/payment_input.h"
#include "core/data/repositories/unpaid_order.h"
#include "core/domain/branch_info.h"
#include "core/domain/clock.h"
#include "core/domain/close_result.h"
#include "core/domain/invoice_range_info.h"
#include "core/domain/session_summary.h"
#include "core/domain/ulid.h"
#include "core/printing/ticket_request.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace qv {

// The till: cash sessions and their close, charging orders on numbered fiscal invoices, voiding
// invoices, and the queries the till screens rebuild from. Every change is one transaction
// together with its outbox operation. Rule refusals are CashierException and leave nothing
// written (a sum that would not fit is found inside the transaction and rolls it back); database
// and decoding errors propagate unchanged.
class CashierRepository {
public:
    // Denomination in cents and the quantity counted, in the order the cashier counted them.
    using Counts = QList<std::pair<qint64, qint64>>;

    CashierRepository(const db::AppDatabase& db, db::SettingsStore settings, Clock clock = systemNow,
                      IdGenerator ids = Ulid::generator());

    // The setting "branch"; nothing when it is absent.
    QCoro::Task<std::optional<BranchInfo>> branch() const;
    // The setting "invoice_range"; nothing when it is absent.
    QCoro::Task<std::optional<InvoiceRangeInfo>> invoiceRange() const;

    // Invoices the chosen lines of an order, paid by `payments` in the order entered. The first
    // payment carries the whole tip. With `ticketBy` (the cashier named on the ticket) the invoice
    // ticket is owed in the same transaction, as a stand-in print job.
    QCoro::Task<ChargeResult> charge(QString orderId, QStringList itemIds, QList<PaymentInput> payments,
                                     QString sessionId, qint64 tipCents, QString customerName, QString customerRtn,
                                     std::optional<QString> ticketBy = std::nullopt) const;
    // Cancels an issued invoice: its payments are refunded and its lines become chargeable again.
    QCoro::Task<void> voidInvoice(QString invoiceId, QString reason, QString sessionId) const;

    // Opens a cash session with its float; gives its id.
    QCoro::Task<QString> openSession(qint64 openingCents) const;
    // Cash put in ("entrada") or taken out ("salida") of an open session's drawer.
    QCoro::Task<void> addMovement(QString sessionId, qint64 amountCents, QString reason, QString type) const;
    // The blind close of an open session. With `reportBy` the close report is owed in the same
    // transaction, as a stand-in print job.
    QCoro::Task<CloseResult> closeSession(QString sessionId, Counts counts,
                                          std::optional<CloseReportBy> reportBy = std::nullopt) const;
    QCoro::Task<SessionSummary> summary(QString sessionId) const;

    // Orders with chargeable lines, oldest first, with their label and amount due.
    Stream<QList<UnpaidOrder>> watchUnpaidOrders() const;
    Stream<QList<db::PaymentMethod>> watchMethods() const;
    // The order's lines that can be charged now (sent, not void, not invoiced), oldest first.
    Stream<QList<db::OrderItem>> watchChargeableItems(const QString& orderId) const;
    // The newest open cash session, if any.
    Stream<std::optional<db::CashSession>> watchOpenSession() const;
    // Every invoice of the session, newest first.
    Stream<QList<db::Invoice>> watchSessionInvoices(const QString& sessionId) const;

private:
    // The session's totals, read inside the caller's transaction. The session must exist.
    static SessionSummary summaryIn(db::Tx& tx, const QString& sessionId);
    // Refuses, as a sum that does not fit, a change after which the session's totals would not
    // add up; a session row that is missing has no float to add.
    static void checkSessionSums(db::Tx& tx, const QString& sessionId);
    // The totals of the payments, invoices and movements under the session's id, with its float.
    static SessionSummary addUpSession(db::Tx& tx, const QString& sessionId, qint64 openingCents);
    // Settles an order after its lines' invoices changed: tip, total, status, closing time and
    // table. Gives whether every non-void line is invoiced.
    static bool _refreshOrder(db::Tx& tx, const QString& orderId, qint64 tipDeltaCents, const QDateTime& now);

    const db::AppDatabase* _db;
    db::SettingsStore _settings;
    Clock _clock;
    Outbox _outbox;
};

}  // namespace qv
