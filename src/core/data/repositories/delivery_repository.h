#pragma once

#include "core/async/stream.h"
#include "core/data/local/app_database.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>

#include <functional>
#include <optional>

namespace qv {

// Who takes a delivery, how it moves through its statuses, the board's lists and the last
// known position of a driver.
class DeliveryRepository {
public:
    using Clock = std::function<QDateTime()>;

    DeliveryRepository(const db::AppDatabase& db, Clock clock);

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
};

}  // namespace qv
