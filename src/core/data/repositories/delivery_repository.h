#pragma once

#include "core/async/stream.h"
#include "core/data/local/app_database.h"
#include "core/data/repositories/outbox.h"
#include "core/domain/clock.h"
#include "core/domain/ulid.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>

#include <optional>

namespace qv {

// Who takes a delivery, how it moves through its statuses, the board's lists and the last
// known position of a driver. Assignments and status changes are one transaction each with
// their outbox operation; a finished delivery ("entregado", "fallido") is never changed.
class DeliveryRepository {
public:
    explicit DeliveryRepository(const db::AppDatabase& db, Clock clock = systemNow, IdGenerator ids = Ulid::generator());

    // A partner takes the delivery (the driver arguments are then ignored), or a driver, or
    // nobody. False when the delivery is not active, or when it is on its way and would lose
    // its driver.
    QCoro::Task<bool> assign(QString orderId, std::optional<qint64> driverId, std::optional<QString> driverName,
                             std::optional<qint64> partnerId = std::nullopt,
                             std::optional<QString> partnerName = std::nullopt) const;
    // Whether the delivery is in `status` now; false when it is not active or nobody has it.
    QCoro::Task<bool> advance(QString orderId, QString status) const;

    // The order's delivery row, whatever its status.
    Stream<std::optional<db::Delivery>> watch(QString orderId) const;
    // Active deliveries first, oldest first; then the finished ones, newest first.
    Stream<QList<db::Delivery>> watchAll() const;
    Stream<QList<db::Driver>> watchDrivers() const;
    // Stores the position on the driver's active deliveries; no outbox operation.
    QCoro::Task<qint64> rememberDriverPosition(qint64 driverId, double latitude, double longitude) const;
    // The driver's deliveries that are assigned or on their way.
    QCoro::Task<QList<db::Delivery>> activeOf(qint64 driverId) const;

private:
    const db::AppDatabase& _db;
    Clock _clock;
    Outbox _outbox;
};

}  // namespace qv
