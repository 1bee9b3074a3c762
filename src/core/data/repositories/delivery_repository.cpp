/*
 * Writes who carries a delivery and how far it has got, and serves the lists for a board and for a
 * driver. assign and advance first look the row up through openDelivery inside their transaction,
 * so a finished or absent delivery is refused before any write. Each then changes the row and
 * enqueues the operation from the same clock reading. Driver positions take a shorter path: one
 * plain update with no operation behind it.
 */
#include "core/data/repositories/delivery_repository.h"

#include "core/data/local/query.h"
#include "core/domain/op_types.h"
#include "core/domain/payload_time.h"
#include "core/domain/status_words.h"

namespace qv {

namespace {

// Pending is left out because assign gives that status to a delivery without a driver, so a
// driver's queries have nothing to find there.
const QStringList onTheRoad{deliveryStatus::asignado, deliveryStatus::enCamino};
const QStringList activeStatuses{deliveryStatus::pendiente, deliveryStatus::asignado, deliveryStatus::enCamino};

// Tests a loaded row against the same three words that activeStatuses gives to SQL. Change both
// together, or watchAll would list as finished a delivery that assign still accepts.
bool isActive(const QString& status) {
    return status == deliveryStatus::pendiente || status == deliveryStatus::asignado ||
           status == deliveryStatus::enCamino;
}

// The delivery of the order while nobody has finished it.
std::optional<db::Delivery> openDelivery(db::Tx& tx, const QString& orderId) {
    const auto& d = tx.db().deliveries();
    return tx.getSingleOrNull(db::select(d).where(d.orderId.equals(orderId) && d.status.isIn(activeStatuses)));
}

}  // namespace

DeliveryRepository::DeliveryRepository(const db::AppDatabase& db, Clock clock, IdGenerator ids)
    : _db(db), _clock(std::move(clock)), _outbox(std::move(ids)) {}

QCoro::Task<bool> DeliveryRepository::assign(QString orderId, std::optional<qint64> driverId,
                                             std::optional<QString> driverName, std::optional<qint64> partnerId,
                                             std::optional<QString> partnerName) const {
    const QDateTime now = _clock();
    // Copied to a local so that the lambda captures the outbox itself; naming _outbox inside it
    // would capture `this` instead.
    const Outbox outbox = _outbox;
    co_return co_await _db.transaction([=](db::Tx& tx) -> bool {
        const auto row = openDelivery(tx, orderId);
        if (!row) return false;
        const auto& d = tx.db().deliveries();
        // A change of hands on the road keeps the delivery on the road; otherwise it would fall
        // back to assigned.
        const bool onItsWay = row->status == deliveryStatus::enCamino;
        db::DeliveriesCompanion change;
        Json payload = Json::object();
        if (partnerId) {
            change.status = onItsWay ? deliveryStatus::enCamino : deliveryStatus::asignado;
            // Driver and partner exclude each other: each branch clears the other's fields, and
            // the position goes with the driver.
            change.driverId = std::nullopt;
            change.driverName = std::nullopt;
            change.driverLatitude = std::nullopt;
            change.driverLongitude = std::nullopt;
            change.driverLocatedAt = std::nullopt;
            change.partnerId = partnerId;
            change.partnerName = partnerName;
            payload["partner_id"] = *partnerId;
        } else {
            // A delivery on its way cannot lose its driver.
            if (!driverId && onItsWay) return false;
            // Two absent ids also compare equal. The stored position belongs to the driver, so it
            // survives only when the same one is assigned again.
            const bool sameDriver = row->driverId == driverId;
            // No driver gives pending; driver 7 on a pending row gives assigned; driver 7 on a row
            // already on its way leaves it on its way.
            change.status = !driverId ? deliveryStatus::pendiente
                                      : (onItsWay ? deliveryStatus::enCamino : deliveryStatus::asignado);
            change.driverId = driverId;
            change.driverName = driverId ? driverName : std::nullopt;
            if (!sameDriver) {
                change.driverLatitude = std::nullopt;
                change.driverLongitude = std::nullopt;
                change.driverLocatedAt = std::nullopt;
            }
            change.partnerId = std::nullopt;
            change.partnerName = std::nullopt;
            // An explicit null records that the driver was taken off.
            payload["driver_id"] = driverId ? Json(*driverId) : Json(nullptr);
        }
        payload["at"] = toStd(payloadTime(now));
        tx.update(d, d.orderId.equals(orderId), change);
        outbox.enqueue(tx, opType::deliveryAssign, orderId, payload, now);
        return true;
    });
}

QCoro::Task<bool> DeliveryRepository::advance(QString orderId, QString status) const {
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    co_return co_await _db.transaction([=](db::Tx& tx) -> bool {
        const auto row = openDelivery(tx, orderId);
        // Somebody must carry the delivery before it can move, so a pending one without driver or
        // partner is refused.
        if (!row || (!row->driverId && !row->partnerId)) return false;
        // Repeating the current status succeeds without a write or a second operation.
        if (row->status == status) return true;
        const auto& d = tx.db().deliveries();
        tx.update(d, d.orderId.equals(orderId), db::DeliveriesCompanion{.status = status});
        Json payload = Json::object();
        payload["status"] = toStd(status);
        payload["at"] = toStd(payloadTime(now));
        outbox.enqueue(tx, opType::deliveryAdvance, orderId, payload, now);
        return true;
    });
}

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
        // Rows arrive oldest first, so finished ones are appended backwards. With rows 1 finished,
        // 2 active, 3 finished, 4 active, the result is 2, 4, 3, 1.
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
    // Only the three position fields are set, and a driver carrying several deliveries gets the
    // same position on each of them.
    db::DeliveriesCompanion change{.driverLatitude = latitude, .driverLongitude = longitude, .driverLocatedAt = _clock()};
    co_return co_await _db.update(d, d.driverId.equals(driverId) && d.status.isIn(onTheRoad), change);
}

QCoro::Task<QList<db::Delivery>> DeliveryRepository::activeOf(qint64 driverId) const {
    const auto& d = _db.deliveries();
    co_return co_await _db.get(db::select(d).where(d.driverId.equals(driverId) && d.status.isIn(onTheRoad)));
}

}  // namespace qv
