/*
 * Checks how the sync engine empties its outbox to the server, and how a full sync combines push
 * and pull. Tests queue operations, tell the ledger behind the scripted server how to answer, run
 * the engine and then compare the ledger's applied ids with the rows left in the outbox. An
 * applied operation leaves the outbox, a rejected one stays with its reason, and one without an
 * answer stays pending. The push reports a pair: the applied count first, then the rejected count.
 */
#include "sync_engine_fixture.h"

using namespace qv;
using namespace qv::test;

namespace {

const QString pushPath = QStringLiteral("/api/v1/staff/sync/push");

TEST_F(SyncEngineTest, EmptyOutboxPushesNothing) {
    EXPECT_EQ(run(engine.push()), std::pair(0, 0));
    EXPECT_TRUE(server.requestsTo("POST", pushPath).isEmpty());
}

TEST_F(SyncEngineTest, PushSendsBatchesOfFiftyOldestFirstUntilDrained) {
    const QStringList ids = addOps(120);

    EXPECT_EQ(run(engine.push()), std::pair(120, 0));

    const auto requests = server.requestsTo("POST", pushPath);
    // 120 operations make 50 + 50 + 20. There is no fourth, empty request once the outbox is
    // drained.
    ASSERT_EQ(requests.size(), 3);
    QList<std::size_t> sizes;
    for (const auto& r : requests) sizes << r.json().at("ops").size();
    EXPECT_EQ(sizes, (QList<std::size_t>{50, 50, 20}));
    EXPECT_EQ(ledger.appliedIds(), ids);
    EXPECT_TRUE(outbox().isEmpty());
}

TEST_F(SyncEngineTest, PushElementCarriesParsedPayloadAndUtcCreationTime) {
    // 12:00 in Tegucigalpa is 18:00 UTC.
    addOp(QStringLiteral("order.add_items"), QStringLiteral("ord-9"),
          QStringLiteral(R"({"items":[{"qty":1.0,"name":"Baleada"}],"n":2})"),
          QDateTime(QDate(2026, 3, 1), QTime(12, 0)));

    run(engine.push());

    const auto requests = server.requestsTo("POST", pushPath);
    ASSERT_EQ(requests.size(), 1);
    // The whole body is compared as text, so key order counts and the quantity must go out as 1.0,
    // not 1. The payload has to appear as nested JSON, not as a quoted string.
    EXPECT_EQ(QString::fromUtf8(requests[0].body),
              QStringLiteral(R"({"ops":[{"op_id":"op-0001","type":"order.add_items","aggregate_id":"ord-9",)"
                             R"("payload":{"items":[{"qty":1.0,"name":"Baleada"}],"n":2},)"
                             R"("created_at":"2026-03-01T18:00:00.000Z"}]})"));
}

// The batch is full and one row is left, yet a second request must not follow. The unanswered row
// keeps its attempt count at 0 because the request itself succeeded.
TEST_F(SyncEngineTest, PartlyAnsweredBatchEndsThePushAndLeavesTheRestPending) {
    const QStringList ids = addOps(50);
    ledger.leaveUnanswered(1);

    EXPECT_EQ(run(engine.push()), std::pair(49, 0));

    EXPECT_EQ(server.requestsTo("POST", pushPath).size(), 1);
    const auto rest = outbox();
    ASSERT_EQ(rest.size(), 1);
    EXPECT_EQ(rest[0].opId, ids.last());
    EXPECT_EQ(rest[0].status, QStringLiteral("pendiente"));
    EXPECT_EQ(rest[0].attempts, 0);
}

TEST_F(SyncEngineTest, UnreachableServerNotesTheAttemptOnTheOldestRowOnly) {
    const QStringList ids = addOps(3);
    // Takes effect on the next push, although the engine already exists.
    serverUrl = deadAddress();

    const ApiException e = apiError(engine.push());

    EXPECT_TRUE(e.offline());
    EXPECT_EQ(e.message(), QStringLiteral("Sin conexión con el servidor."));
    const auto rows = outbox();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].attempts, 1);
    EXPECT_EQ(rows[0].lastError, std::optional<QString>(QStringLiteral("Sin conexión con el servidor.")));
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(rows[i].attempts, 0);
        EXPECT_EQ(rows[i].lastError, std::nullopt);
    }
    for (const auto& r : rows) EXPECT_EQ(r.status, QStringLiteral("pendiente"));
}

// A rejection is final: the row stays for its reason but no longer counts as pending. A rejection
// sent without a reason is stored as no error, not as empty text.
TEST_F(SyncEngineTest, RejectedOperationsKeepTheServersReasonAndAreNotSentAgain) {
    const QStringList ids = addOps(4);
    ledger.reject(ids[1], QStringLiteral("La mesa ya no existe."));
    ledger.reject(ids[2], std::nullopt);

    EXPECT_EQ(run(engine.push()), std::pair(2, 2));

    const auto rows = outbox();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].opId, ids[1]);
    EXPECT_EQ(rows[0].status, QStringLiteral("rechazada"));
    EXPECT_EQ(rows[0].lastError, std::optional<QString>(QStringLiteral("La mesa ya no existe.")));
    EXPECT_EQ(rows[1].opId, ids[2]);
    EXPECT_EQ(rows[1].status, QStringLiteral("rechazada"));
    EXPECT_EQ(rows[1].lastError, std::nullopt);
    for (const auto& r : rows) EXPECT_EQ(r.attempts, 0);

    // Clears the record of the first push, so the empty list below speaks for the second one.
    server.clearRequests();
    EXPECT_EQ(run(engine.push()), std::pair(0, 0));
    EXPECT_TRUE(server.requestsTo("POST", pushPath).isEmpty());
}

// The server applied the batch but the till cannot know, so the rows stay and go out again. The
// second push reports 3 applied, while the ledger still lists each id once.
TEST_F(SyncEngineTest, LostReplyIsSentAgainAndAppliedOnce) {
    const QStringList ids = addOps(3);
    ledger.dropNextReply();

    const ApiException e = apiError(engine.push());
    EXPECT_TRUE(e.offline());
    EXPECT_EQ(ledger.appliedIds(), ids);  // the server did apply them
    EXPECT_EQ(op(ids[0])->attempts, 1);
    EXPECT_EQ(outbox().size(), 3);

    EXPECT_EQ(run(engine.push()), std::pair(3, 0));
    EXPECT_EQ(ledger.requests(), 2);
    EXPECT_EQ(ledger.appliedIds(), ids);  // each once
    EXPECT_TRUE(outbox().isEmpty());
}

TEST_F(SyncEngineTest, UnparsablePayloadIsRejectedWithoutBlockingTheOthers) {
    const QString good1 = addOp(QStringLiteral("order.open"), QStringLiteral("a"));
    // Cut off in the middle of the array, so it cannot be parsed. The engine rejects the row
    // itself: the single request carries 2 operations, yet the push reports 1 rejected.
    const QString bad = addOp(QStringLiteral("order.open"), QStringLiteral("b"), QStringLiteral("{\"items\": [1, 2"));
    const QString good2 = addOp(QStringLiteral("order.open"), QStringLiteral("c"));

    EXPECT_EQ(run(engine.push()), std::pair(2, 1));

    EXPECT_EQ(ledger.appliedIds(), (QStringList{good1, good2}));
    const auto requests = server.requestsTo("POST", pushPath);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].json().at("ops").size(), 2u);
    const auto rows = outbox();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].opId, bad);
    EXPECT_EQ(rows[0].status, QStringLiteral("rechazada"));
    ASSERT_TRUE(rows[0].lastError.has_value());
    EXPECT_TRUE(rows[0].lastError->contains(QStringLiteral("malformed JSON"))) << rows[0].lastError->toStdString();
}

// Without progress on its own rows the push has to stop, or it would send the same batch forever.
TEST_F(SyncEngineTest, AnswerNamingNoneOfTheBatchEndsThePush) {
    addOps(3);
    ledger.answerWithForeignIds(true);

    // Unknown ids change nothing but are still counted; the same batch is not sent again.
    EXPECT_EQ(run(engine.push()), std::pair(3, 0));
    EXPECT_EQ(ledger.requests(), 1);
    const auto rows = outbox();
    ASSERT_EQ(rows.size(), 3);
    for (const auto& r : rows) EXPECT_EQ(r.status, QStringLiteral("pendiente"));
}

// Runs five different failures over one outbox of 130 operations, each starting from what the
// previous one left behind, then a clean push to finish.
TEST_F(SyncEngineTest, NoOperationIsLostThroughAnySequenceOfFailures) {
    const QStringList ids = addOps(130);
    ledger.reject(ids[7], QStringLiteral("Producto inactivo."));
    ledger.reject(ids[77], std::nullopt);

    struct Failure {
        const char* name;
        std::function<void()> arrange;
    };
    const QList<Failure> failures = {
        {"lost reply", [&] { ledger.dropNextReply(); }},
        {"server error", [&] { server.once("POST", pushPath, ScriptedResponse::message(500, QStringLiteral("Error"))); }},
        {"partial answer", [&] { ledger.leaveUnanswered(7); }},
        {"offline", [&] { serverUrl = deadAddress(); }},
        {"lost reply again", [&] { ledger.dropNextReply(); }},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        failure.arrange();
        try {
            run(engine.push());
        } catch (const ApiException&) {
        }
        // Undoes the settings that outlast one push, so the next failure acts alone and the last
        // push can succeed.
        ledger.leaveUnanswered(0);
        serverUrl = server.baseUrl();
        // Every operation is applied, rejected with its reason kept, or still pending.
        const QStringList applied = ledger.appliedIds();
        // A set, because after a lost reply an operation may be both applied on the server and
        // still pending here. What matters is that no id is missing.
        QSet<QString> accounted(applied.begin(), applied.end());
        for (const auto& row : outbox()) {
            EXPECT_TRUE(row.status == QStringLiteral("pendiente") || row.status == QStringLiteral("rechazada"));
            accounted.insert(row.opId);
        }
        EXPECT_EQ(accounted, QSet<QString>(ids.begin(), ids.end()));
    }

    run(engine.push());
    const QStringList applied = ledger.appliedIds();
    // Equal sizes mean that no id was applied twice, despite the repeated sending.
    EXPECT_EQ(QSet<QString>(applied.begin(), applied.end()).size(), applied.size());
    // 130 queued minus the 2 rejected.
    EXPECT_EQ(applied.size(), 128);
    const auto rest = outbox();
    ASSERT_EQ(rest.size(), 2);
    EXPECT_EQ(rest[0].lastError, std::optional<QString>(QStringLiteral("Producto inactivo.")));
    EXPECT_EQ(rest[1].opId, ids[77]);
}

TEST_F(SyncEngineTest, SyncPushesThenPullsThenNotesTheTime) {
    const QStringList ids = addOps(3);
    ledger.reject(ids[0], QStringLiteral("No."));
    ledger.reject(ids[2], QStringLiteral("Tampoco."));

    EXPECT_EQ(run(engine.sync()), SyncReport{.rejected = 2});

    EXPECT_EQ(server.requestsTo("GET", QStringLiteral("/api/v1/staff/sync/pull")).size(), 1);
    // An exact match down to the millisecond depends on the fixture's fixed clock.
    EXPECT_EQ(setting(keys::lastSyncAt), std::optional<QString>(QStringLiteral("2026-03-01T14:30:05.250")));
    EXPECT_EQ(setting(keys::cursor), std::optional<QString>(QStringLiteral("1")));
}

// With nothing to send, the push makes no request, but the sync must go on to the pull and note
// its time.
TEST_F(SyncEngineTest, SyncWithEmptyOutboxStillPulls) {
    EXPECT_EQ(run(engine.sync()), SyncReport{.rejected = 0});
    EXPECT_TRUE(server.requestsTo("POST", pushPath).isEmpty());
    EXPECT_EQ(server.requestsTo("GET", QStringLiteral("/api/v1/staff/sync/pull")).size(), 1);
    EXPECT_TRUE(setting(keys::lastSyncAt).has_value());
}

TEST_F(SyncEngineTest, SyncThatCannotPushNeitherPullsNorNotesTheTime) {
    addOps(1);
    // An earlier time is stored first, so the check below shows that the failed sync left it as it
    // was.
    setSetting(keys::lastSyncAt, QStringLiteral("2026-02-28T09:00:00.000"));
    serverUrl = deadAddress();

    apiError(engine.sync());

    EXPECT_TRUE(server.requestsTo("GET", QStringLiteral("/api/v1/staff/sync/pull")).isEmpty());
    EXPECT_EQ(setting(keys::lastSyncAt), std::optional<QString>(QStringLiteral("2026-02-28T09:00:00.000")));
}

}  // namespace
