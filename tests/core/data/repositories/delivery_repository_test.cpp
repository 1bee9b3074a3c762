/*
 * Tests how deliveries are assigned, advanced, listed and located. Two tables of cases put a
 * delivery into a starting state by writing the row directly, make one repository call, and
 * compare the returned flag, the stored row and the outbox. Direct writes matter here: the setup
 * must not queue operations that would be mistaken for the result of the call. The remaining tests
 * cover the streams and the driver's position, which is stored locally without an operation. Times
 * come from the fixture's fixed clock.
 */
#include "core/data/local/query.h"
#include "core/data/repositories/delivery_repository.h"
#include "support/recorder.h"
#include "support/await.h"
#include "support/test_database.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Owns a database, a fixed clock and the repository under test, together with helpers that write
// or read rows without going through the repository.
class DeliveryRepositoryTest : public ::testing::Test {
protected:
    // Builds a local time. The expected payloads give 12:00 as 18:00 UTC, so they match only when
    // the process runs in a zone six hours behind UTC.
    QDateTime at(int h, int m) const { return QDateTime(QDate(2024, 5, 1), QTime(h, m), Qt::LocalTime); }

    void addDelivery(const QString& orderId, const QString& status, QDateTime createdAt,
                     std::optional<qint64> driverId = std::nullopt, std::optional<QString> driverName = std::nullopt) {
        // The companion is built with the fields given here, and status and driver are set
        // afterwards, so a case can start in any state, even one the repository would not produce.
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

    // The defaulted comparison lets a test check type and payload together in one expectation.
    struct Op {
        QString type;
        QString payload;
        bool operator==(const Op&) const = default;
    };
    // Filters by order because the cases of a table share one database; without this, earlier
    // cases would show up in later counts.
    std::vector<Op> opsOf(const QString& orderId) {
        const auto& o = db->outboxOps();
        std::vector<Op> out;
        for (const auto& r : await(db->get(db::select(o).where(o.aggregateId.equals(orderId))))) out.push_back({r.type, r.payload});
        return out;
    }
    // Gives the driver a known position, so a test can tell whether an assignment kept it or
    // cleared it.
    void placeDriver(const QString& orderId) {
        const auto& d = db->deliveries();
        await(db->update(d, d.orderId.equals(orderId),
                         db::DeliveriesCompanion{.driverLatitude = 14.1, .driverLongitude = -87.2, .driverLocatedAt = at(11, 0)}));
    }
    // The name is fixed to the one the assignment table expects whenever a partner is set.
    void setPartner(const QString& orderId, qint64 partnerId) {
        const auto& d = db->deliveries();
        await(db->update(d, d.orderId.equals(orderId),
                         db::DeliveriesCompanion{.partnerId = partnerId, .partnerName = QString("Hugo")}));
    }

    TestDatabase db;
    QDateTime now = at(12, 0);
    // Must be declared after `db` and `now`: members are initialised in declaration order and this
    // one dereferences `db`. The lambda reads `now` at each call, so changing it would move the
    // repository's clock.
    DeliveryRepository repo{*db, [this] { return now; }};
};

// 12:00 in Tegucigalpa.
const char* const atNow = R"("at":"2024-05-01T18:00:00.000Z")";

// One row of the assignment table: the starting state, the call to make, and the expected outcome.
// The call is stored as a function because the cases pass different sets of arguments.
struct AssignCase {
    const char* name;
    QString status;
    std::optional<qint64> driver;
    std::optional<qint64> partner;
    std::function<QCoro::Task<bool>(DeliveryRepository&, const QString&)> call;
    bool result;
    QString newStatus;
    std::optional<qint64> newDriver;
    std::optional<QString> newDriverName;
    std::optional<qint64> newPartner;
    // Expected fate of the driver's position; it has meaning only in cases that start with a
    // driver, since only those are given one.
    bool positionKept;
    QString payload;  // empty: no operation
};

// Driver and partner exclude each other: setting one clears the other. Removing the driver from an
// assigned delivery returns it to pendiente, but one on its way cannot be left with nobody, and
// finished ones accept no change.
TEST_F(DeliveryRepositoryTest, AssignTable) {
    using R = DeliveryRepository;
    // When driver 7 and partner 3 are passed together, the partner wins: the driver is dropped and
    // the payload holds only `partner_id`. A name passed with a null driver is ignored.
    const std::vector<AssignCase> cases = {
        {"driver takes a pending delivery", "pendiente", std::nullopt, std::nullopt,
         [](R& r, const QString& id) { return r.assign(id, 6, QString("Pedro")); },
         true, "asignado", 6, QString("Pedro"), std::nullopt, false, QString(R"({"driver_id":6,)") + atNow + "}"},
        {"driver removed", "asignado", 6, std::nullopt, [](R& r, const QString& id) { return r.assign(id, std::nullopt, QString("x")); },
         true, "pendiente", std::nullopt, std::nullopt, std::nullopt, false, QString(R"({"driver_id":null,)") + atNow + "}"},
        {"same driver again", "asignado", 6, std::nullopt, [](R& r, const QString& id) { return r.assign(id, 6, QString("Pedro")); },
         true, "asignado", 6, QString("Pedro"), std::nullopt, true, QString(R"({"driver_id":6,)") + atNow + "}"},
        {"other driver", "asignado", 6, std::nullopt, [](R& r, const QString& id) { return r.assign(id, 7, QString("Juan")); },
         true, "asignado", 7, QString("Juan"), std::nullopt, false, QString(R"({"driver_id":7,)") + atNow + "}"},
        {"on its way to a partner", "en_camino", 6, std::nullopt,
         [](R& r, const QString& id) { return r.assign(id, 7, QString("Juan"), 3, QString("Hugo")); },
         true, "en_camino", std::nullopt, std::nullopt, 3, false, QString(R"({"partner_id":3,)") + atNow + "}"},
        {"on its way loses its driver", "en_camino", 6, std::nullopt,
         [](R& r, const QString& id) { return r.assign(id, std::nullopt, std::nullopt); },
         false, "en_camino", 6, QString("Pedro"), std::nullopt, true, ""},
        {"on its way to another driver", "en_camino", 6, std::nullopt, [](R& r, const QString& id) { return r.assign(id, 7, QString("Juan")); },
         true, "en_camino", 7, QString("Juan"), std::nullopt, false, QString(R"({"driver_id":7,)") + atNow + "}"},
        {"partner replaced by a driver", "asignado", std::nullopt, 3, [](R& r, const QString& id) { return r.assign(id, 6, QString("Pedro")); },
         true, "asignado", 6, QString("Pedro"), std::nullopt, false, QString(R"({"driver_id":6,)") + atNow + "}"},
        {"delivered", "entregado", 6, std::nullopt, [](R& r, const QString& id) { return r.assign(id, 7, QString("Juan")); },
         false, "entregado", 6, QString("Pedro"), std::nullopt, true, ""},
        {"failed", "fallido", 6, std::nullopt, [](R& r, const QString& id) { return r.assign(id, std::nullopt, std::nullopt, 3); },
         false, "fallido", 6, QString("Pedro"), std::nullopt, true, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh id per case keeps its row and operations apart from the others.
        const QString id = QStringLiteral("o%1").arg(++n);
        addDelivery(id, c.status, at(10, 0), c.driver, c.driver ? std::optional<QString>("Pedro") : std::nullopt);
        if (c.driver) placeDriver(id);
        if (c.partner) setPartner(id, *c.partner);

        EXPECT_EQ(await(c.call(repo, id)), c.result);
        const db::Delivery r = row(id);
        EXPECT_EQ(r.status, c.newStatus);
        EXPECT_EQ(r.driverId, c.newDriver);
        EXPECT_EQ(r.driverName, c.newDriverName);
        EXPECT_EQ(r.partnerId, c.newPartner);
        EXPECT_EQ(r.partnerName, c.newPartner ? std::optional<QString>("Hugo") : std::nullopt);
        // The position belongs to the person, not to the delivery: assigning 6 again keeps it,
        // while changing from 6 to 7 or to a partner clears it.
        EXPECT_EQ(r.driverLatitude.has_value(), c.positionKept && c.driver.has_value());
        EXPECT_EQ(r.driverLocatedAt.has_value(), c.positionKept && c.driver.has_value());
        const auto ops = opsOf(id);
        // A refused call must queue nothing. Assigning the same driver again is accepted and does
        // queue an operation, although the row looks the same.
        if (c.payload.isEmpty()) {
            EXPECT_TRUE(ops.empty());
        } else {
            ASSERT_EQ(ops.size(), 1u);
            EXPECT_EQ(ops[0], (Op{"delivery.assign", c.payload}));
        }
    }
    // An unknown order gives false, not an exception.
    EXPECT_FALSE(await(repo.assign("no-existe", 6, QString("Pedro"))));
}

// Leaving needs a driver or a partner. From asignado the target may skip en_camino, so a delivery
// can go straight to entregado or fallido; once finished, its status no longer changes.
TEST_F(DeliveryRepositoryTest, AdvanceTable) {
    struct Case {
        const char* name;
        QString status;
        std::optional<qint64> driver;
        std::optional<qint64> partner;
        QString target;
        bool result;
        QString finalStatus;
        // Kept apart from `result` because repeating the current status succeeds without queuing
        // an operation.
        bool recorded;
    };
    const std::vector<Case> cases = {
        {"nobody assigned", "pendiente", std::nullopt, std::nullopt, "en_camino", false, "pendiente", false},
        {"driver leaves", "asignado", 6, std::nullopt, "en_camino", true, "en_camino", true},
        {"already there", "en_camino", 6, std::nullopt, "en_camino", true, "en_camino", false},
        {"partner delivers", "asignado", std::nullopt, 3, "entregado", true, "entregado", true},
        {"any word goes", "asignado", 6, std::nullopt, "fallido", true, "fallido", true},
        {"finished", "entregado", 6, std::nullopt, "fallido", false, "entregado", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("a%1").arg(++n);
        addDelivery(id, c.status, at(10, 0), c.driver);
        if (c.partner) setPartner(id, *c.partner);
        EXPECT_EQ(await(repo.advance(id, c.target)), c.result);
        EXPECT_EQ(row(id).status, c.finalStatus);
        const auto ops = opsOf(id);
        if (c.recorded) {
            ASSERT_EQ(ops.size(), 1u);
            EXPECT_EQ(ops[0], (Op{"delivery.advance", R"({"status":")" + c.target + R"(",)" + atNow + "}"}));
        } else {
            EXPECT_TRUE(ops.empty());
        }
    }
}

// Active ones come first by age, b at 10:00 before d at 10:05; then the finished ones in reverse,
// c at 9:30 before a at 9:00. Sorting by time alone would give a, c, b, d.
TEST_F(DeliveryRepositoryTest, BoardListsActiveOldestFirstThenFinishedNewestFirst) {
    addDelivery("a", "entregado", at(9, 0));
    addDelivery("b", "asignado", at(10, 0), 6, QString("Pedro"));
    addDelivery("c", "fallido", at(9, 30));
    addDelivery("d", "pendiente", at(10, 5));
    EXPECT_EQ(ids(test::firstValue(repo.watchAll())), (QStringList{"b", "d", "c", "a"}));
}

// Unlike the cashier's lists, a finished delivery is still delivered, and an unknown id yields an
// empty value instead of an error.
TEST_F(DeliveryRepositoryTest, WatchGivesTheRowWhateverItsStatus) {
    addDelivery("a", "entregado", at(9, 0));
    EXPECT_EQ(test::firstValue(repo.watch("a"))->status, "entregado");
    EXPECT_FALSE(test::firstValue(repo.watch("zz")).has_value());
}

TEST_F(DeliveryRepositoryTest, DriversAreListedByName) {
    // Zoila has the lower id and is inserted first, so only sorting by name puts Andrés ahead.
    await(db->insert(db->drivers(), db::DriversCompanion{.id = qint64(2), .name = QString("Zoila")}));
    await(db->insert(db->drivers(), db::DriversCompanion{.id = qint64(6), .name = QString("Andrés")}));
    const auto drivers = test::firstValue(repo.watchDrivers());
    ASSERT_EQ(drivers.size(), 2);
    EXPECT_EQ(drivers[0].name, QStringLiteral("Andrés"));
}

// Active means asignado or en_camino. A pending delivery is skipped even though it carries the
// driver's id, and so are finished ones and those of driver 7.
TEST_F(DeliveryRepositoryTest, DriverPositionGoesOnlyToHisActiveDeliveries) {
    addDelivery("a", "asignado", at(10, 0), 6);
    addDelivery("b", "en_camino", at(10, 1), 6);
    addDelivery("c", "entregado", at(10, 2), 6);
    addDelivery("d", "pendiente", at(10, 3), 6);
    addDelivery("e", "asignado", at(10, 4), 7);

    // The result is the number of rows updated: a and b.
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
    // Sorted here so that the check covers which deliveries are returned and not their order.
    active.sort();
    EXPECT_EQ(active, (QStringList{"a", "b"}));
    EXPECT_TRUE(await(repo.activeOf(99)).isEmpty());
    // Nothing goes to the outbox for a position.
    EXPECT_EQ(await(db->count(db->outboxOps())), 0);
}

}  // namespace
