#include "core/data/repositories/delivery_repository.h"

#include "core/data/local/query.h"
#include "core/domain/status_words.h"

namespace qv {

namespace {

const QStringList onTheRoad{deliveryStatus::asignado, deliveryStatus::enCamino};

bool isActive(const QString& status) {
    return status == deliveryStatus::pendiente || status == deliveryStatus::asignado ||
           status == deliveryStatus::enCamino;
}

}  // namespace

DeliveryRepository::DeliveryRepository(const db::AppDatabase& db, Clock clock) : _db(db), _clock(std::move(clock)) {}

Stream<std::optional<db::Delivery>> DeliveryRepository::watch(QString orderId) const {
    const auto& d = _db.deliveries();
    return _db.watchSingleOrNull(db::select(d).where(d.orderId.equals(orderId)));
}

Stream<QList<db::Delivery>> DeliveryRepository::watchAll() const {
    const auto& d = _db.deliveries();
    return _db.watch(db::select(d).orderBy({d.createdAt.asc()})).map([](const QList<db::Delivery>& rows) {
        QList<db::Delivery> active;
        QList<db::Delivery> finished;
        for (const auto& row : rows) (isActive(row.status) ? active : finished).append(row);
        for (auto it = finished.crbegin(); it != finished.crend(); ++it) active.append(*it);
        return active;
    });
}

Stream<QList<db::Driver>> DeliveryRepository::watchDrivers() const {
    const auto& t = _db.drivers();
    return _db.watch(db::select(t).orderBy({t.name.asc()}));
}

QCoro::Task<qint64> DeliveryRepository::rememberDriverPosition(qint64 driverId, double latitude, double longitude) const {
    const auto& d = _db.deliveries();
    db::DeliveriesCompanion change{.driverLatitude = latitude, .driverLongitude = longitude, .driverLocatedAt = _clock()};
    co_return co_await _db.update(d, d.driverId.equals(driverId) && d.status.isIn(onTheRoad), change);
}

QCoro::Task<QList<db::Delivery>> DeliveryRepository::activeOf(qint64 driverId) const {
    const auto& d = _db.deliveries();
    co_return co_await _db.get(db::select(d).where(d.driverId.equals(driverId) && d.status.isIn(onTheRoad)));
}

}  // namespace qv
