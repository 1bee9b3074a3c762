#include "core/data/local/query.h"
#include "core/data/repositories/delivery_repository.h"
#include "support/await.h"
#include "support/test_database.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

class DeliveryRepositoryTest : public ::testing::Test {
protected:
    QDateTime at(int h, int m) const { return QDateTime(QDate(2024, 5, 1), QTime(h, m), Qt::LocalTime); }

    void addDelivery(const QString& orderId, const QString& status, QDateTime createdAt,
                     std::optional<qint64> driverId = std::nullopt, std::optional<QString> driverName = std::nullopt) {
        auto c = db::DeliveriesCompanion::insert({.orderId = orderId, .number = "N-" + orderId, .orderStatus = "enviado",
                                                  .totalCents = 25000, .address = "Col. Palmira", .createdAt = createdAt});
        c.status = status;
        c.driverId = driverId;
        c.driverName = driverName;
        await(db->insert(db->deliveries(), c));
    }
    db::Delivery row(const QString& orderId) {
        const auto& d = db->deliveries();
        return await(db->getSingle(db::select(d).where(d.orderId.equals(orderId))));
    }
    QStringList ids(const QList<db::Delivery>& rows) {
        QStringList out;
        for (const auto& r : rows) out << r.orderId;
        return out;
    }
    template <class T>
    T first(const Stream<T>& s) {
        std::optional<T> value;
        auto sub = s.listen(nullptr, [&](const T& v) { if (!value) value = v; });
        EXPECT_TRUE(waitUntil([&] { return value.has_value(); }));
        return *value;
    }

    TestDatabase db;
    QDateTime now = at(12, 0);
    DeliveryRepository repo{*db, [this] { return now; }};
};

TEST_F(DeliveryRepositoryTest, BoardListsActiveOldestFirstThenFinishedNewestFirst) {
    addDelivery("a", "entregado", at(9, 0));
    addDelivery("b", "asignado", at(10, 0), 6, QString("Pedro"));
    addDelivery("c", "fallido", at(9, 30));
    addDelivery("d", "pendiente", at(10, 5));
    EXPECT_EQ(ids(first(repo.watchAll())), (QStringList{"b", "d", "c", "a"}));
}

TEST_F(DeliveryRepositoryTest, WatchGivesTheRowWhateverItsStatus) {
    addDelivery("a", "entregado", at(9, 0));
    EXPECT_EQ(first(repo.watch("a"))->status, "entregado");
    EXPECT_FALSE(first(repo.watch("zz")).has_value());
}

TEST_F(DeliveryRepositoryTest, DriversAreListedByName) {
    await(db->insert(db->drivers(), db::DriversCompanion{.id = qint64(2), .name = QString("Zoila")}));
    await(db->insert(db->drivers(), db::DriversCompanion{.id = qint64(6), .name = QString("Andrés")}));
    const auto drivers = first(repo.watchDrivers());
    ASSERT_EQ(drivers.size(), 2);
    EXPECT_EQ(drivers[0].name, QStringLiteral("Andrés"));
}

TEST_F(DeliveryRepositoryTest, DriverPositionGoesOnlyToHisActiveDeliveries) {
    addDelivery("a", "asignado", at(10, 0), 6);
    addDelivery("b", "en_camino", at(10, 1), 6);
    addDelivery("c", "entregado", at(10, 2), 6);
    addDelivery("d", "pendiente", at(10, 3), 6);
    addDelivery("e", "asignado", at(10, 4), 7);

    EXPECT_EQ(await(repo.rememberDriverPosition(6, 14.08, -87.2)), 2);
    for (const char* id : {"a", "b"}) {
        const auto r = row(id);
        EXPECT_EQ(r.driverLatitude, 14.08);
        EXPECT_EQ(r.driverLongitude, -87.2);
        EXPECT_EQ(r.driverLocatedAt, now);
    }
    for (const char* id : {"c", "d", "e"}) EXPECT_FALSE(row(id).driverLatitude.has_value()) << id;

    EXPECT_EQ(await(repo.rememberDriverPosition(99, 1, 2)), 0);
    QStringList active = ids(await(repo.activeOf(6)));
    active.sort();
    EXPECT_EQ(active, (QStringList{"a", "b"}));
    EXPECT_TRUE(await(repo.activeOf(99)).isEmpty());
    // Nothing goes to the outbox for a position.
    EXPECT_EQ(await(db->count(db->outboxOps())), 0);
}

}  // namespace
