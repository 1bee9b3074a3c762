#include "core/hub/hub_store.h"

#include "core/data/local/query.h"
#include "core/data/local/settings_store.h"

#include <QUuid>

namespace qv {

using namespace qv::db;

namespace {

const QString identityKey = QStringLiteral("hub_id");

// Operations this terminal holds already although its log does not: its own (still in its
// outbox) and those it took from another hub before it served. Applying one again would undo
// what changed here since.
bool heldAlready(Tx& tx, const QString& opId) {
    const auto& db = tx.db();
    return tx.count(db.relaySent(), db.relaySent().opId.equals(opId)) > 0 ||
           tx.count(db.outboxOps(), db.outboxOps().opId.equals(opId)) > 0;
}

}  // namespace

HubStore::HubStore(const AppDatabase& db, const LocalOpApplier& applier, Clock clock)
    : _db(&db), _applier(&applier), _clock(std::move(clock)) {}

std::exception_ptr HubStore::accept(Tx& tx, const QList<RelayedOp>& ops, bool applyLocally, const QDateTime& now) const {
    const auto& log = tx.db().relayOps();
    for (const RelayedOp& op : ops) {
        if (!isRelayedKind(op.type)) continue;
        qint64 seq = 0;
        try {
            seq = tx.insert(log,
                            RelayOpsCompanion::insert({.opId = op.opId,
                                                       .type = op.type,
                                                       .aggregateId = op.aggregateId,
                                                       .payload = dumpJson(op.payload),
                                                       .origin = op.origin,
                                                       .createdAt = now}),
                            InsertMode::OrIgnore);
        } catch (...) {
            // Only the failing statement is undone: what went before stays stored and applied.
            return std::current_exception();
        }
        if (seq == 0 || !applyLocally) continue;  // already logged: never applied twice
        try {
            if (heldAlready(tx, op.opId)) continue;
            // Its own savepoint: a failed application leaves the logged row in place.
            tx.transaction([&](Tx& inner) { _applier->apply(inner, op, now); });
        } catch (...) {
            return std::current_exception();
        }
    }
    return nullptr;
}

QCoro::Task<void> HubStore::accept(QList<RelayedOp> ops, bool applyLocally) const {
    if (ops.isEmpty()) co_return;
    const QDateTime now = _clock();
    const HubStore self = *this;
    // A task cannot carry an exception_ptr as its value, so it travels in a struct.
    struct Outcome {
        std::exception_ptr failure;
    };
    const Outcome outcome = co_await _db->transaction(
        [self, ops, applyLocally, now](Tx& tx) { return Outcome{self.accept(tx, ops, applyLocally, now)}; });
    if (outcome.failure) std::rethrow_exception(outcome.failure);
}

QCoro::Task<QString> HubStore::identity() const {
    co_return co_await _db->transaction([](Tx& tx) {
        if (auto id = SettingsStore::read(tx, identityKey); id && !id->isEmpty()) return *id;
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        SettingsStore::write(tx, identityKey, id);
        return id;
    });
}

QCoro::Task<qint64> HubStore::highest() const {
    const auto rows = co_await _db->customSelect(QStringLiteral("SELECT COALESCE(MAX(seq), 0) AS top FROM relay_ops"));
    co_return rows.isEmpty() ? 0 : rows.first().readInt(QStringLiteral("top")).value_or(0);
}

QCoro::Task<QList<Json>> HubStore::since(qint64 seq) const {
    const auto& log = _db->relayOps();
    const auto rows =
        co_await _db->get(select(log).where(log.seq.isBiggerThanValue(seq)).orderBy({log.seq.asc()}).limit(pageSize));
    QList<Json> out;
    out.reserve(rows.size());
    for (const RelayOp& r : rows) {
        Json j = Json::object();
        j["seq"] = r.seq;
        j["op_id"] = toStd(r.opId);
        j["type"] = toStd(r.type);
        j["aggregate_id"] = toStd(r.aggregateId);
        j["payload"] = parseJson(r.payload);
        j["origin"] = toStd(r.origin);
        out.push_back(std::move(j));
    }
    co_return out;
}

}  // namespace qv
