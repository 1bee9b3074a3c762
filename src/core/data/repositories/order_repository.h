#pragma once

#include "core/async/stream.h"
#include "core/data/local/app_database.h"
#include "core/data/repositories/outbox.h"
#include "core/domain/clock.h"
#include "core/domain/order_calculator.h"
#include "core/domain/ulid.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

// What `OrderRepository::open` needs; build it with designated initializers.
struct OpenOrderRequest {
    QString channel;
    std::optional<qint64> tableId;
    std::optional<qint64> waiterId;
    std::optional<qint64> partnerId;
    std::optional<QString> partnerName;        // kept on the order, never sent
    std::optional<QString> externalReference;  // the partner's own order number
    QString terminalCode;
};

struct AddItemRequest {
    qint64 productId = 0;
    double quantity = 1.0;
    QList<qint64> modifierIds;
    std::optional<QString> notes;
};

struct VoidRequest {
    bool force = false;  // cashier and administrator may void lines the kitchen has started
    QString reason;
};

// Creates and changes orders. Every change is one transaction together with its outbox operation.
// Rule refusals come back as results; database failures and missing rows propagate as exceptions
// after the rollback.
class OrderRepository {
public:
    explicit OrderRepository(const db::AppDatabase& db, OrderCalculator calculator = orderCalculator,
                             Clock clock = systemNow, IdGenerator ids = Ulid::generator());

    // Opens an order numbered from this terminal's counter; occupies the table when one is given.
    QCoro::Task<QString> open(OpenOrderRequest request) const;
    // Adds one priced line with its modifiers. Refuses (std::invalid_argument) a quantity that is
    // not a finite number above 0, or an order that is paid or cancelled.
    QCoro::Task<QString> addItem(QString orderId, AddItemRequest request) const;

    // The lines just sent, as stored; empty when nothing was pending. With `ticketsBy` (the
    // waiter's name on a terminal that prints kitchen tickets) their tickets are owed in the same
    // transaction, as a stand-in print job.
    QCoro::Task<QList<db::OrderItem>> sendToKitchen(QString orderId,
                                                    std::optional<QString> ticketsBy = std::nullopt) const;
    QCoro::Task<bool> removeItem(QString lineId) const;
    // Nothing on success (also when there was nothing left to void), otherwise the refusal message.
    QCoro::Task<std::optional<QString>> voidItems(QString orderId, QStringList lineIds, VoidRequest request) const;
    QCoro::Task<bool> cancel(QString orderId) const;
    QCoro::Task<bool> moveToTable(QString orderId, qint64 tableId) const;

    Stream<std::optional<db::Order>> watchOrder(const QString& orderId) const;
    Stream<QList<db::OrderItem>> watchItems(const QString& orderId) const;
    Stream<QMap<QString, QList<db::OrderItemModifier>>> watchItemModifiers(const QString& orderId) const;
    Stream<qint64> watchPendingOps() const;

    // Sets the order's subtotal, discount, tax and total from its lines that are not void; the tip
    // stays. For use inside any transaction that changes lines. The order must exist.
    static void recalculate(db::Tx& tx, const QString& orderId, const OrderCalculator& calculator = orderCalculator);
    // Reads and advances this terminal's order counter inside the caller's transaction: "C1-000001".
    static QString nextNumber(db::Tx& tx, const QString& terminalCode);

    // Refusal messages of `voidItems`, in the order the rules are tried.
    static const QString voidReasonTooShort;
    static const QString voidLineGone;
    static const QString voidLineCharged;
    static const QString voidLinePending;
    static const QString voidLinePreparing;

private:
    const db::AppDatabase* _db;
    OrderCalculator _calculator;
    Clock _clock;
    Outbox _outbox;
};

}  // namespace qv
