/*
 * Builds the ground that repository tests stand on. A test class derives from RepoFixture, fills
 * the database through seedCatalog() when it needs rows, and reads the outcome back with ops(),
 * opCount(), order(), line(), table() and setting(). These helpers wait for the asynchronous
 * database call and return plain values, so a test reads from top to bottom. The state they share
 * is db and now; clock() and sequentialIds() return callables that stand in for real time and
 * random ids.
 */
#pragma once

// A real database file with a small catalogue, a fixed clock and predictable ids.

#include "core/data/local/app_database.h"
#include "core/data/local/query.h"
#include "core/domain/ulid.h"
#include "qt_print.h"
#include "support/recorder.h"
#include "support/test_database.h"
#include "support/wait.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <string>
#include <memory>

namespace qv::test {

// A local time in the terminal's zone (tests run in America/Tegucigalpa, UTC-6).
inline QDateTime localTime(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    // The zone is named outright, so the instant does not depend on the zone of the process:
    // localTime(2024, 5, 1, 12, 0) is 18:00 UTC on any machine.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone("America/Tegucigalpa"));
}

// Sequential ids "id0001", "id0002", ... so payload texts can be compared whole.
inline IdGenerator sequentialIds() {
    // The counter sits behind a shared pointer so that copies of the generator continue one
    // sequence. A second call of sequentialIds() starts again at id0001, so two generators in one
    // test would give out equal ids.
    auto n = std::make_shared<std::atomic<int>>(0);
    // The count goes up before it is used, so the first id is 1, not 0. Four is a minimum width:
    // 12 gives "id0012" and 10000 gives "id10000".
    return [n] { return QStringLiteral("id%1").arg(++*n, 4, 10, QLatin1Char('0')); };
}

// A parameter's description as a test name ("paid order" -> "paid_order").
inline std::string testName(const char* description) {
    std::string n = description;
    // The cast matters because isalnum() is undefined for negative values, which the bytes of
    // accented letters can be. Two descriptions that differ just in punctuation end up as the same
    // name, and GoogleTest needs distinct names within one parameterized suite.
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

template <class T>
using Collector = qv::test::Recorder<T>;

// One row of outbox_ops. ops() fills it by position, so the field order here must match the order
// of the values there.
struct RecordedOp {
    QString type;
    QString aggregateId;
    QString payload;
    QString status;
    QDateTime createdAt;
};

class RepoFixture : public ::testing::Test {
protected:
    TestDatabase db;
    // Move time by assigning to *now. Clocks already handed out hold the same pointer and see the
    // change, while putting a new pointer in now would leave them on the old time.
    std::shared_ptr<QDateTime> now = std::make_shared<QDateTime>(localTime(2024, 5, 1, 12, 0, 0, 250));
    Clock clock() const {
        // The lambda takes a copy of the pointer instead of this, so a clock kept by another
        // object does not depend on the fixture's lifetime.
        auto n = now;
        return [n] { return *n; };
    }

    // Station 1 "Parrilla", 2 "Bar". Products: 1 Pupusa 123.45 (15 %, tax included, station 1),
    // 2 Refresco 115.00 (15 %, tax added, station 2), 3 Postre 50.00 (no tax, no station).
    // Modifiers: group 1: 10 Queso 5.00 (sort 2), 11 Chile 0.00 (sort 1); group 2: 20 Grande 10.00.
    // Tables: 1 Mesa 1, 2 Mesa 2, 3 Terraza (reserved).
    void seedCatalog() {
        using namespace qv::db;
        // One transaction, so a failed insert does not leave half a catalogue. Categories,
        // stations and groups go in before the products and modifiers that name their ids.
        await(db->transaction([](Tx& tx) {
            const auto& d = tx.db();
            // No id is given here, yet the products below refer to category 1. This counts on a
            // new database, where the first category gets id 1.
            tx.insert(d.categories(), CategoriesCompanion::insert({.name = "Platos"}));
            tx.insert(d.kitchenStations(), KitchenStationsCompanion{.id = qint64(1), .name = QString("Parrilla")});
            tx.insert(d.kitchenStations(), KitchenStationsCompanion{.id = qint64(2), .name = QString("Bar")});
            auto product = [&](qint64 id, const char* name, qint64 price, double rate, bool included,
                               std::optional<qint64> station) {
                ProductsCompanion p{.id = id,
                                    .categoryId = qint64(1),
                                    .kitchenStationId = station,
                                    .sku = QString("SKU%1").arg(id),
                                    .name = QString(name),
                                    .priceCents = price,
                                    .taxRatePercent = rate,
                                    .priceIncludesTax = included};
                tx.insert(d.products(), p);
            };
            // Amounts are in cents. This price does not split evenly: 12345 / 1.15 is 10734.78, so
            // the net and tax parts depend on rounding.
            product(1, "Pupusa", 12345, 15, true, 1);
            product(2, "Refresco", 11500, 15, false, 2);
            product(3, "Postre", 5000, 0, true, std::nullopt);
            tx.insert(d.modifierGroups(), ModifierGroupsCompanion{.id = qint64(1), .name = QString("Extras")});
            tx.insert(d.modifierGroups(), ModifierGroupsCompanion{.id = qint64(2), .name = QString("Tamaño")});
            auto modifier = [&](qint64 id, qint64 group, const char* name, qint64 price, qint64 sort) {
                tx.insert(d.modifiers(), ModifiersCompanion{.id = id,
                                                            .groupId = group,
                                                            .name = QString(name),
                                                            .priceCents = price,
                                                            .sortOrder = sort});
            };
            // The sort values run against the ids: Chile (11) sorts before Queso (10). A query
            // ordered by id therefore gives a different list from one ordered by sortOrder.
            modifier(10, 1, "Queso", 500, 2);
            modifier(11, 1, "Chile", 0, 1);
            modifier(20, 2, "Grande", 1000, 0);
            auto table = [&](qint64 id, const char* name, const char* status) {
                tx.insert(d.diningTables(), DiningTablesCompanion{.id = id,
                                                                  .area = QString("Salón"),
                                                                  .name = QString(name),
                                                                  .status = QString(status)});
            };
            table(1, "Mesa 1", "libre");
            table(2, "Mesa 2", "libre");
            table(3, "Terraza", "reservada");
        }));
    }

    QList<RecordedOp> ops() {
        QList<RecordedOp> out;
        // Ordered by rowid because created_at is read in whole seconds, and operations queued
        // within the same second could not be told apart by it.
        const auto rows = await(db->customSelect(
            "SELECT type, aggregate_id, payload, status, created_at FROM outbox_ops ORDER BY rowid"));
        // The values are dereferenced directly, so these five columns must not be null. createdAt
        // has no milliseconds, so the 250 ms of the starting clock do not appear in it.
        for (const auto& r : rows)
            out.push_back({*r.readText("type"), *r.readText("aggregate_id"), *r.readText("payload"),
                           *r.readText("status"), QDateTime::fromSecsSinceEpoch(*r.readInt("created_at"))});
        return out;
    }
    qint64 opCount() { return await(db->count(db->outboxOps())); }

    // For an id that must exist. Use line() where a missing row is a possible answer, since it
    // returns an empty optional.
    db::Order order(const QString& id) {
        const auto& o = db->orders();
        return await(db->getSingle(db::select(o).where(o.id.equals(id))));
    }
    std::optional<db::OrderItem> line(const QString& id) {
        const auto& i = db->orderItems();
        return await(db->getSingleOrNull(db::select(i).where(i.id.equals(id))));
    }
    db::DiningTable table(qint64 id) {
        const auto& t = db->diningTables();
        return await(db->getSingle(db::select(t).where(t.id.equals(id))));
    }
    std::optional<QString> setting(const QString& key) { return await(db.settings().read(key)); }
};

}  // namespace qv::test
