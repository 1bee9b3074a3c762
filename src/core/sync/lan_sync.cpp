#include "core/sync/lan_sync.h"

#include "core/data/local/query.h"
#include "core/data/local/settings_keys.h"
#include "core/domain/status_words.h"
#include "core/hub/hub_exception.h"

#include <QSet>

namespace qv {

using namespace qv::db;

namespace {

// The identity of the hub whose log "hub_last_seq" counts in. Its address may change (a new
// lease, another interface) while the log stays the same; another hub has another log.
const QString seqHubKey = QStringLiteral("hub_last_seq_hub");
// Kept by an earlier build, which started over whenever the address changed.
const QString legacyAddressKey = QStringLiteral("hub_exchange_address");

bool shared(Tx& tx, const QString& opId) {
    const auto& sent = tx.db().relaySent();
    return tx.count(sent, sent.opId.equals(opId)) > 0;
}

// This terminal holds the operation already: one it recorded itself, one it took from a hub
// before, or one it logged while serving the hub. None is ever applied (again) from a hub.
bool known(Tx& tx, const QString& opId) {
    const auto& db = tx.db();
    return shared(tx, opId) || tx.count(db.outboxOps(), db.outboxOps().opId.equals(opId)) > 0 ||
           tx.count(db.relayOps(), db.relayOps().opId.equals(opId)) > 0;
}

void markShared(Tx& tx, const QList<RelayedOp>& ops) {
    for (const RelayedOp& op : ops)
        tx.insert(tx.db().relaySent(), RelaySentCompanion::insert({.opId = op.opId}), InsertMode::OrIgnore);
}

qint64 storedSeq(Tx& tx) {
    bool ok = false;
    const qint64 n = SettingsStore::read(tx, QString::fromLatin1(keys::hubLastSeq)).value_or(QString()).toLongLong(&ok);
    return ok ? n : 0;
}

// What an exchange starts from, read in one transaction.
struct Start {
    std::optional<QString> address;  // none on the hub terminal and when no hub is known
    QString origin;
    QList<OutboxOp> unshared;
    qint64 since = 0;
    std::optional<QString> seqHub;
};

Start readStart(Tx& tx, bool asHub) {
    Start s;
    s.origin = SettingsStore::read(tx, QString::fromLatin1(keys::terminalCode)).value_or(QStringLiteral("?"));
    if (!asHub) {
        s.address = SettingsStore::read(tx, QString::fromLatin1(keys::hubAddress));
        if (!s.address || s.address->trimmed().isEmpty()) {
            s.address.reset();
            return s;
        }
    }
    const auto& outbox = tx.db().outboxOps();
    for (auto& r : tx.get(select(outbox).where(outbox.status.equals(outboxStatus::pendiente)).orderBy({outbox.rowidAsc()}))) {
        if (isRelayedKind(r.type) && !shared(tx, r.opId)) s.unshared.push_back(std::move(r));
    }
    s.since = storedSeq(tx);
    s.seqHub = SettingsStore::read(tx, seqHubKey);
    return s;
}

// Another hub: its numbers start anew, and it may lack what this terminal gave the previous one,
// so the pending operations are offered again (a hub keeps each operation once).
void followNewHub(Tx& tx, const QString& hub) {
    const auto& outbox = tx.db().outboxOps();
    for (const auto& r : tx.get(select(outbox).where(outbox.status.equals(outboxStatus::pendiente))))
        tx.deleteWhere(tx.db().relaySent(), tx.db().relaySent().opId.equals(r.opId));
    SettingsStore::remove(tx, QString::fromLatin1(keys::hubLastSeq));
    SettingsStore::write(tx, seqHubKey, hub);
    SettingsStore::remove(tx, legacyAddressKey);
}

// Operations that the server rejected are not shared; a payload must be an object.
QList<RelayedOp> relayed(const Start& s) {
    QList<RelayedOp> ops;
    ops.reserve(s.unshared.size());
    for (const OutboxOp& r : s.unshared) {
        Json payload = parseJson(r.payload);
        if (!payload.is_object()) throw JsonTypeError("outbox payload of " + toStd(r.opId) + " is not an object");
        ops.push_back(RelayedOp{r.opId, r.type, r.aggregateId, std::move(payload), s.origin});
    }
    return ops;
}

// A task cannot carry an exception_ptr as its value, so it travels in a struct.
struct Outcome {
    std::exception_ptr failure;
};

}  // namespace

LanSync::LanSync(const AppDatabase& db, const SettingsStore&, HubClient& client, const LocalOpApplier& applier,
                 SecureStore& secrets)
    : _db(&db), _client(&client), _applier(&applier), _secrets(&secrets) {}

QCoro::Task<void> LanSync::_share(QString address, QString key, QList<RelayedOp> ops) {
    if (ops.isEmpty()) co_return;
    co_await _client->send(address, key, ops);
    co_await _db->transaction([ops](Tx& tx) { markShared(tx, ops); });
}

QCoro::Task<LanReport> LanSync::exchange() {
    if (HubStore* hub = _hub) {
        // Its own log is one more hub: what this terminal gave another hub before goes into it
        // too, and a later return to another hub offers again what was recorded meanwhile.
        const QString self = co_await hub->identity();
        const QDateTime now = hub->now();
        // The hub's own operations are in its tables already: logged and marked together.
        co_await _db->transaction([hub, self, now](Tx& tx) {
            if (SettingsStore::read(tx, seqHubKey) != self) followNewHub(tx, self);
            const QList<RelayedOp> ops = relayed(readStart(tx, true));
            if (auto failure = hub->accept(tx, ops, false, now)) std::rethrow_exception(failure);
            markShared(tx, ops);
        });
        co_return LanReport{};
    }

    const std::optional<QString> key = co_await _secrets->read(QString::fromLatin1(keys::secureHubKey));
    const Start start = co_await _db->transaction([](Tx& tx) { return readStart(tx, false); });
    const QList<RelayedOp> ops = relayed(start);
    if (!start.address || !key || key->isEmpty()) throw HubException::notConfigured();
    const QString address = *start.address;
    co_await _share(address, *key, ops);

    qint64 since = start.since;
    HubPage page = co_await _client->fetch(address, *key, since);
    // A hub that does not name itself is told apart by its address.
    const QString hubId = page.hub.isEmpty() ? QStringLiteral("@") + address : page.hub;
    if (start.seqHub && *start.seqHub != hubId) {
        const Start again = co_await _db->transaction([hubId](Tx& tx) {
            followNewHub(tx, hubId);
            return readStart(tx, false);
        });
        co_await _share(address, *key, relayed(again));
        since = 0;
        page = co_await _client->fetch(address, *key, since);
    } else if (!start.seqHub) {
        // The first hub heard of (or a file of an earlier build): its number stands.
        co_await _db->transaction([hubId](Tx& tx) {
            SettingsStore::write(tx, seqHubKey, hubId);
            SettingsStore::remove(tx, legacyAddressKey);
        });
    }
    if (page.ops.isEmpty()) co_return LanReport{};

    const LocalOpApplier applier = *_applier;
    const QDateTime now = applier.now();
    const QList<Json> fetched = std::move(page.ops);
    // The operations applied and the number they reach commit together. A format failure skips
    // its operation; any other failure stops at that operation, keeping those before it.
    const Outcome outcome = co_await _db->transaction([fetched, since, applier, now](Tx& tx) {
        Outcome out;
        qint64 last = since;
        for (const Json& j : fetched) {
            const qint64 seq = j.at("seq").get<qint64>();
            const auto opId = j.contains("op_id") && j["op_id"].is_string() ? fromStd(j["op_id"].get<std::string>()) : QString();
            if (opId.isEmpty() || !known(tx, opId)) {
                try {
                    const RelayedOp op = RelayedOp::fromJson(j);
                    tx.transaction([&](Tx& inner) {
                        applier.apply(inner, op, now);
                        markShared(inner, {op});
                    });
                } catch (const JsonTypeError&) {
                    // Malformed: no later fix can apply it, so it must not hold back the others.
                } catch (...) {
                    out.failure = std::current_exception();
                    break;
                }
            }
            last = seq;
        }
        if (last != since) SettingsStore::write(tx, QString::fromLatin1(keys::hubLastSeq), QString::number(last));
        return out;
    });
    if (outcome.failure) std::rethrow_exception(outcome.failure);
    co_return LanReport{};
}

}  // namespace qv
