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

bool HubStore::servable(const RelayedOp& op) { return qint64(dumpJson(op.toJson()).toUtf8().size()) <= maxOpBytes; }

QCoro::Task<QString> HubStore::opAt(qint64 seq) const {
    const auto& log = _db->relayOps();
    const auto row = co_await _db->getSingleOrNull(select(log).where(log.seq.equals(seq)));
    co_return row ? row->opId : QString();
}

namespace {

// The last number of the page after `seq`: at most `pageSize` operations within `pageBytes`, the
// first one always. The sizes are read in growing chunks, so a page of large operations is cut
// after reading little more than it holds. An operation's keys and number add less than the
// allowance.
std::optional<qint64> pageEnd(Tx& tx, qint64 seq) {
    const auto& log = tx.db().relayOps();
    constexpr qint64 keysAllowance = 128;
    const auto bytes = [](const ColumnRef& c) { return QStringLiteral("length(CAST(%1 AS BLOB))").arg(c.qualifiedSql()); };
    const QString sizes = QStringLiteral("SELECT %1 AS n, %2 + %3 + %4 + %5 + %6 AS bytes FROM %7 WHERE %1 > ? ORDER BY %1 LIMIT ?")
                              .arg(log.seq.qualifiedSql(), bytes(log.opId), bytes(log.type), bytes(log.aggregateId),
                                   bytes(log.payload), bytes(log.origin), quoteIdent(log.actualTableName()));
    qint64 total = 0;
    qint64 counted = 0;
    std::optional<qint64> end;
    for (qint64 chunk = 8; counted < HubStore::pageSize; chunk *= 2) {
        const qint64 want = std::min<qint64>(chunk, HubStore::pageSize - counted);
        const QList<ResultRow> rows = tx.customSelect(sizes, {SqlValue(end.value_or(seq)), SqlValue(want)});
        for (const ResultRow& r : rows) {
            total += r.readInt(QStringLiteral("bytes")).value_or(0) + keysAllowance;
            if (end && total > HubStore::pageBytes) return end;
            end = r.readInt(QStringLiteral("n"));
            ++counted;
        }
        if (rows.size() < want) break;
    }
    return end;
}

}  // namespace

QCoro::Task<QList<Json>> HubStore::since(qint64 seq) const {
    const auto rows = co_await _db->transaction([seq](Tx& tx) {
        const auto& log = tx.db().relayOps();
        const std::optional<qint64> end = pageEnd(tx, seq);
        if (!end) return QList<RelayOp>();
        return tx.get(select(log).where(log.seq.isBiggerThanValue(seq) && log.seq.isSmallerOrEqualValue(*end)).orderBy({log.seq.asc()}));
    });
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
