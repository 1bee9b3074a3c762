/*
 * Exercises the hub's log of relayed operations against a seeded test database. A list enters
 * through accept, which logs the kinds it relays under consecutive sequence numbers and, unless
 * told not to, hands each newly logged one to the applier before taking the next. Reading goes by
 * those numbers, a page at a time. The checks compare the log count with the order's table,
 * because being logged and being applied can differ.
 */
#include "core/data/local/query.h"
#include "core/hub/hub_store.h"

#include "support/lan_terminal.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace qv::db;
using test::await;

class HubStoreTest : public ::testing::Test {
protected:
    test::TestDatabase db;
    LocalOpApplier applier{*db};
    HubStore store{*db, applier};

    void SetUp() override { test::seedCatalogue(*db); }

    static RelayedOp op(const QString& id, const QString& type, const QString& order, Json payload) {
        return RelayedOp{id, type, order, std::move(payload), QStringLiteral("C2")};
    }
    static RelayedOp open(const QString& id, const QString& order, qint64 table) {
        return op(id, "order.open", order,
                  Json{{"number", "C2-000001"}, {"channel", "mesa"}, {"table_id", table}, {"opened_at", "2026-03-08T01:10:00Z"}});
    }
    static RelayedOp move(const QString& id, const QString& order, qint64 table) {
        return op(id, "order.move_table", order, Json{{"table_id", table}});
    }
    qint64 logged() { return await(db->count(db->relayOps())); }
    std::optional<qint64> tableOf(const QString& order) {
        return await(db->getSingle(select(db->orders()).where(db->orders().id.equals(order)))).tableId;
    }
    // Writes the row directly, past the log and the applier, so that a second application of a
    // move would show as a changed table.
    void putOrderAt(const QString& order, qint64 table) {
        await(db->update(db->orders(), db->orders().id.equals(order), OrdersCompanion{.tableId = std::optional<qint64>(table)}));
    }
};

TEST_F(HubStoreTest, AnOperationIsLoggedAndAppliedOnceWhateverTimesItArrives) {
    await(store.accept({open("op1", "o1", 1), move("op2", "o1", 3)}));
    EXPECT_EQ(tableOf("o1"), 3);
    // Table 2 is a mark: if op2 ran again, the order would go back to table 3.
    putOrderAt("o1", 2);
    await(store.accept({move("op2", "o1", 3)}));  // a duplicate is not applied again
    EXPECT_EQ(tableOf("o1"), 2);
    EXPECT_EQ(logged(), 2);
}

TEST_F(HubStoreTest, OnlyTheRelayedKindsAreLoggedAndWithoutApplyingNothingIsApplied) {
    // The discount is dropped, so the log holds one row, and the false argument logs the open
    // without creating its order.
    await(store.accept({op("d1", "order.discount", "o1", Json{{"percent", 10}}), open("op1", "o1", 1)}, false));
    EXPECT_EQ(logged(), 1);
    EXPECT_EQ(await(db->count(db->orders())), 0);
    await(store.accept({}));
    EXPECT_EQ(logged(), 1);
}

TEST_F(HubStoreTest, SinceListsPagesOfFiveHundredInOrder) {
    QList<RelayedOp> ops;
    // These operations are so small that the count ends a page, not the bytes: 1200 come out as
    // 500, 500 and 200.
    for (int i = 1; i <= 1200; ++i) ops << move(QStringLiteral("op%1").arg(i), QStringLiteral("o%1").arg(i), 1);
    await(store.accept(ops, false));

    const auto first = await(store.since(0));
    ASSERT_EQ(first.size(), 500);
    EXPECT_EQ(first.front()["seq"], 1);
    EXPECT_EQ(first.back()["seq"], 500);
    const auto second = await(store.since(500));
    EXPECT_EQ(second.front()["seq"], 501);
    EXPECT_EQ(second.back()["seq"], 1000);
    EXPECT_EQ(await(store.since(1000)).size(), 200);
    EXPECT_TRUE(await(store.since(1200)).isEmpty());

    // The relayed form with "seq" in front and the payload as an object.
    EXPECT_EQ(first.front().dump(),
              R"({"seq":1,"op_id":"op1","type":"order.move_table","aggregate_id":"o1","payload":{"table_id":1},"origin":"C2"})");
}

// Pages stay far below what a terminal takes in one answer, whatever the operations weigh; an
// operation larger than a page goes alone. Every operation is listed once, in order.
TEST_F(HubStoreTest, SinceBoundsAPageInBytesAndAlwaysHoldsOneOperation) {
    struct Case {
        const char* name;
        QList<qint64> padBytes;  // one operation each
    };
    // 500 operations fit a page by count, so only their weight, 500 x 18432 = 9216000 bytes of
    // padding, can split the first case. In the second, padding of pageBytes plus the other fields
    // already exceeds a page.
    const Case cases[] = {
        {"500 of 18 KiB", QList<qint64>(500, 18 * 1024)},
        {"large ones among small", {100, 200 * 1024, 3 * 1024 * 1024, 100, 100, HubStore::pageBytes, 5 * 1024 * 1024, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log keeps the rows of the previous case, so numbering goes on from there; the case
        // name in each id keeps the new operations from being taken for duplicates.
        const qint64 before = await(store.highest());
        QList<RelayedOp> ops;
        for (qsizetype i = 0; i < c.padBytes.size(); ++i) {
            RelayedOp o = move(QStringLiteral("%1-%2").arg(c.name).arg(i), "o1", 1);
            o.payload["pad"] = std::string(size_t(c.padBytes[i]), 'x');
            ASSERT_TRUE(HubStore::servable(o));
            ops << o;
        }
        await(store.accept(ops, false));
        qint64 at = before;
        int pages = 0;
        for (;;) {
            const QList<Json> page = await(store.since(at));
            if (page.isEmpty()) break;
            ++pages;
            qint64 bytes = 0;
            for (const Json& j : page) {
                // Advancing here checks for gaps and repeats and leaves the last number read,
                // which the next call to since continues from.
                EXPECT_EQ(j["seq"], ++at);
                bytes += qint64(j.dump().size());
            }
            // A lone operation may exceed the limit: holding it back would give an empty page,
            // which this loop reads as the end of the log.
            if (page.size() > 1) EXPECT_LE(bytes, HubStore::pageBytes);
        }
        EXPECT_EQ(at, before + c.padBytes.size());
        EXPECT_GT(pages, 1);
    }
    // An operation beyond what a page could ever hold is not servable.
    RelayedOp huge = move("huge", "o1", 1);
    huge.payload["pad"] = std::string(size_t(HubStore::maxOpBytes), 'x');
    EXPECT_FALSE(HubStore::servable(huge));
}

TEST_F(HubStoreTest, TellsWhichOperationSitsAtANumber) {
    await(store.accept({move("op1", "o1", 1), move("op2", "o1", 2)}, false));
    EXPECT_EQ(await(store.opAt(2)), "op2");
    EXPECT_EQ(await(store.opAt(3)), "");
    EXPECT_EQ(await(store.opAt(0)), "");
}

TEST_F(HubStoreTest, AFailureStopsTheListAndKeepsWhatWentBefore) {
    const RelayedOp bad = op("op2", "order.send", "o1", Json{{"item_ids", Json::array({"a"})}});  // no sent_at
    EXPECT_THROW(await(store.accept({open("op1", "o1", 1), bad, move("op3", "o1", 3)})), JsonTypeError);
    EXPECT_EQ(logged(), 2);  // the failing one stays logged, the one after it is not stored
    EXPECT_EQ(tableOf("o1"), 1);

    // Offered again: the logged ones are skipped, the rest goes through.
    await(store.accept({open("op1", "o1", 1), bad, move("op3", "o1", 3)}));
    // op2 was not tried again: its row in the log makes accept skip it, so the payload that threw
    // before does not throw now.
    EXPECT_EQ(logged(), 3);
    EXPECT_EQ(tableOf("o1"), 3);
}

TEST_F(HubStoreTest, AFailureToStoreKeepsWhatWentBeforeStoredAndApplied) {
    // The log refuses the second operation, as a full disk would.
    await(db->customStatement(
        "CREATE TRIGGER refuse_op2 BEFORE INSERT ON relay_ops WHEN NEW.op_id = 'op2' BEGIN SELECT RAISE(ABORT, 'sin espacio'); END"));
    // op1 is stored and applied before op2 is refused, and that refusal does not undo it; op3 is
    // not reached.
    EXPECT_ANY_THROW(await(store.accept({open("op1", "o1", 1), move("op2", "o1", 2), move("op3", "o1", 3)})));
    EXPECT_EQ(logged(), 1);
    EXPECT_EQ(tableOf("o1"), 1);

    await(db->customStatement("DROP TRIGGER refuse_op2"));
    await(store.accept({open("op1", "o1", 1), move("op2", "o1", 2), move("op3", "o1", 3)}));
    EXPECT_EQ(logged(), 3);
    EXPECT_EQ(tableOf("o1"), 3);
}

TEST_F(HubStoreTest, KeepsOneIdentityForItsFile) {
    const QString id = await(store.identity());
    EXPECT_FALSE(id.isEmpty());
    // A second store on the same database reads the identity already kept there rather than making
    // a new one.
    HubStore again{*db, applier};
    EXPECT_EQ(await(again.identity()), id);
    test::TestDatabase other;
    LocalOpApplier otherApplier{*other};
    EXPECT_NE(await(HubStore(*other, otherApplier).identity()), id);
}

}  // namespace
}  // namespace qv
