/*
 * Sends the queued outbox rows to the server batch by batch, then fetches the server's answer and
 * stores it. A row leaves the pending set by being deleted when the server applied it or by being
 * marked rejected with its error; a failed request leaves it pending for a later run. The engine
 * may be destroyed while a coroutine is suspended, so each one takes a liveness token first and
 * tests it before it touches a member again. Values needed by a transaction body are captured by
 * copy for the same reason.
 */
#include "core/sync/sync_engine.h"

#include "core/data/local/settings_keys.h"
#include "core/data/remote/api_exception.h"
#include "core/domain/payload_time.h"
#include "core/sync/pull_logo_plan.h"
#include "core/sync/pull_transaction.h"

#include <QHash>

#include <memory>

namespace qv {

namespace {

// Compared with the status stored in each row: after a change of this text, rows already queued
// under the old one would match no batch.
const QString pending = QStringLiteral("pendiente");
const QString rejectedStatus = QStringLiteral("rechazada");

// One outbox row as the server receives it; throws JsonTypeError when the stored payload is
// not JSON.
Json pushElement(const db::OutboxOp& op) {
    Json element = Json::object();
    element["op_id"] = toStd(op.opId);
    element["type"] = toStd(op.type);
    element["aggregate_id"] = toStd(op.aggregateId);
    // Parsed so that the payload travels as nested JSON and not as a quoted string. Text nested
    // deeper than kMaxJsonDepth throws here as well.
    element["payload"] = parseJson(op.payload);
    element["created_at"] = toStd(payloadTime(op.createdAt));
    return element;
}

struct Rejection {
    QString opId;
    std::optional<QString> error;
};

// Keeps the row and its error but takes it out of the pending set, so the next select in push()
// passes over it.
void markRejected(db::Tx& tx, const Rejection& r) {
    const auto& t = tx.db().outboxOps();
    tx.update(t, t.opId.equals(r.opId), db::OutboxOpsCompanion{.status = rejectedStatus, .lastError = r.error});
}

}  // namespace

SyncEngine::SyncEngine(const db::AppDatabase& db, SyncApi& api, const db::SettingsStore& settings,
                       SecureStore& secureStore, Clock clock)
    : _db(db), _api(api), _settings(settings), _secureStore(secureStore), _clock(std::move(clock)) {}

// The time is written only after push and pull have both returned without throwing, so a failed
// run leaves the previous one in place. A push that ends early without an exception still goes on
// to the pull.
QCoro::Task<SyncReport> SyncEngine::sync() const {
    const Lifetime::Alive alive = _life.alive();
    const auto [applied, rejected] = co_await push();
    Q_UNUSED(applied);
    if (!alive) co_return SyncReport{};
    co_await pull();
    if (!alive) co_return SyncReport{};
    // Local wall time with milliseconds and no offset, so a reader must take it as local time.
    const QString now = _clock().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    co_await _settings.write(QString::fromLatin1(keys::lastSyncAt), now);
    co_return SyncReport{.rejected = rejected};
}

// Each round selects the first pending rows afresh, with no offset, so the loop advances only
// because handled rows stop being pending. With 120 rows, all answered, it sends 50, 50 and 20,
// and the empty fourth select ends it.
QCoro::Task<std::pair<int, int>> SyncEngine::push() const {
    const Lifetime::Alive alive = _life.alive();
    int applied = 0;
    int rejected = 0;
    const auto& t = _db.outboxOps();
    for (;;) {
        const QList<db::OutboxOp> rows =
            co_await _db.get(db::select(t).where(t.status.equals(pending)).orderBy({t.rowidAsc()}).limit(batchSize));
        if (!alive || rows.isEmpty()) co_return std::pair{applied, rejected};

        // A payload that no longer parses would block the outbox for good: reject it here with
        // its parse error and send the rest.
        QList<Json> elements;
        // Runs parallel to `elements`: pushElement throws before either append, so a bad row
        // enters neither list.
        QList<db::OutboxOp> sent;
        QList<Rejection> poisoned;
        for (const auto& row : rows) {
            try {
                elements.append(pushElement(row));
                sent.append(row);
            } catch (const JsonTypeError& e) {
                poisoned.append({row.opId, QString::fromUtf8(e.what())});
            }
        }
        if (!poisoned.isEmpty()) {
            co_await _db.transaction([poisoned](db::Tx& tx) {
                for (const auto& r : poisoned) markRejected(tx, r);
            });
            rejected += int(poisoned.size());
            if (!alive) co_return std::pair{applied, rejected};
        }
        // The whole batch was unreadable. Its rows are rejected by now, so the next select brings
        // the ones behind them, and no empty request goes out.
        if (elements.isEmpty()) continue;

        QList<PushResult> results;
        // Carried out of the handler because C++ allows no co_await inside a catch block, and
        // noting the attempt needs one.
        std::optional<ApiException> failure;
        try {
            results = co_await _api.push(elements);
        } catch (const ApiException& e) {
            failure = e;
        }
        // Gone while the server answered: the outbox stays as it is for the next start.
        if (!alive) co_return std::pair{applied, rejected};
        if (failure) {
            // Taken from `sent`, not `rows`, whose first entry may just have been rejected. Only
            // this row counts the attempt; the status stays pending, so the whole batch is sent
            // again by a later push.
            const db::OutboxOp& first = sent.first();
            co_await _db.update(t, t.opId.equals(first.opId),
                                db::OutboxOpsCompanion{.attempts = first.attempts + 1, .lastError = failure->message()});
            throw *failure;
        }

        // Deletions and rejections of one answer commit together. `settled` counts the rows really
        // changed, so an id that matches no row adds 0.
        const qint64 settled = co_await _db.transaction([results](db::Tx& tx) {
            const auto& ops = tx.db().outboxOps();
            qint64 changed = 0;
            for (const auto& r : results) {
                if (r.applied) {
                    changed += tx.deleteWhere(ops, ops.opId.equals(r.opId));
                } else {
                    changed += tx.update(ops, ops.opId.equals(r.opId),
                                         db::OutboxOpsCompanion{.status = rejectedStatus, .lastError = r.error});
                }
            }
            return changed;
        });
        // Counts the server's answers, not the rows changed.
        for (const auto& r : results) ++(r.applied ? applied : rejected);
        if (!alive) co_return std::pair{applied, rejected};

        // Operations left without an answer stay pending for a later push: with 50 sent and 48
        // answered, selecting again here would resend the other 2 at once.
        if (results.size() < elements.size()) co_return std::pair{applied, rejected};
        // An answer naming none of the batch's operations would bring the same batch back at once.
        if (settled == 0) co_return std::pair{applied, rejected};
    }
}

QCoro::Task<int> SyncEngine::pull() const {
    const Lifetime::Alive alive = _life.alive();
    const std::optional<QString> cursor = co_await _settings.read(QString::fromLatin1(keys::cursor));
    if (!alive) co_return 0;
    // Shared so that the transaction body can own the answer too, at the cost of a pointer copy
    // and not of the whole document.
    auto answer = std::make_shared<const Json>(co_await _api.pull(cursor));
    if (!alive) co_return 0;
    PullTransaction::checkAnswer(*answer);

    // Downloads happen before the transaction: no transaction body waits on the network.
    const std::optional<QString> storedLogoVersion =
        co_await _settings.read(QString::fromLatin1(keys::printLogoVersion));
    if (!alive) co_return 0;
    const PullLogoPlan logos = co_await PullLogoPlan::prepare(_api, *answer, storedLogoVersion, alive);
    if (!alive) co_return 0;

    const PullOutcome outcome =
        co_await _db.transaction([answer, logos](db::Tx& tx) { return PullTransaction::run(tx, *answer, logos); });
    if (!alive) co_return 0;

    // The secure store is no part of the database transaction: the key goes in once it committed.
    if (outcome.hubKey) co_await _secureStore.write(QString::fromLatin1(keys::secureHubKey), *outcome.hubKey);
    co_return outcome.count;
}

}  // namespace qv
