#include "core/sync/lan_sync.h"

#include "core/data/local/query.h"
#include "core/data/local/settings_keys.h"
#include "core/domain/status_words.h"
#include "core/hub/hub_exception.h"

#include <QSet>

namespace qv {

using namespace qv::db;

namespace {

// The hub whose log "hub_last_seq" and "relay_sent" refer to. Another hub has another log, so
// a change starts the exchange over; the hub ignores operations it already holds.
const QString exchangeAddressKey = QStringLiteral("hub_exchange_address");
// Stands for this terminal's own log while it serves the hub.
const QString ownHubMark = QStringLiteral("local");

QSet<QString> sharedIds(Tx& tx) {
    QSet<QString> ids;
    for (const auto& r : tx.get(select(tx.db().relaySent()))) ids.insert(r.opId);
    return ids;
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

}  // namespace

LanSync::LanSync(const AppDatabase& db, const SettingsStore&, HubClient& client, const LocalOpApplier& applier,
                 SecureStore& secrets)
    : _db(&db), _client(&client), _applier(&applier), _secrets(&secrets) {}

namespace {

// What an exchange starts from, read in one transaction.
struct Start {
    std::optional<QString> address;  // the hub's, or the mark of this terminal's own log
    QString origin;
    QList<OutboxOp> unshared;
    qint64 since = 0;
};

// A new hub has its own log and its own numbers: start over with it.
void followHub(Tx& tx, const QString& address) {
    if (SettingsStore::read(tx, exchangeAddressKey) == address) return;
    tx.deleteWhere(tx.db().relaySent());
    SettingsStore::remove(tx, QString::fromLatin1(keys::hubLastSeq));
    SettingsStore::write(tx, exchangeAddressKey, address);
}

Start readStart(Tx& tx, bool asHub) {
    Start s;
    s.origin = SettingsStore::read(tx, QString::fromLatin1(keys::terminalCode)).value_or(QStringLiteral("?"));
    s.address = asHub ? std::optional<QString>(ownHubMark) : SettingsStore::read(tx, QString::fromLatin1(keys::hubAddress));
    if (!s.address || s.address->trimmed().isEmpty()) {
        s.address.reset();
        return s;
    }
    followHub(tx, *s.address);
    const QSet<QString> shared = sharedIds(tx);
    const auto& outbox = tx.db().outboxOps();
    for (auto& r : tx.get(select(outbox).where(outbox.status.equals(outboxStatus::pendiente)).orderBy({outbox.rowidAsc()}))) {
        if (!shared.contains(r.opId) && isRelayedKind(r.type)) s.unshared.push_back(std::move(r));
    }
    s.since = storedSeq(tx);
    return s;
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

}  // namespace

QCoro::Task<LanReport> LanSync::exchange() {
    HubStore* hub = _hub;
    std::optional<QString> key;
    if (!hub) key = co_await _secrets->read(QString::fromLatin1(keys::secureHubKey));
    const bool asHub = hub != nullptr;
    const Start start = co_await _db->transaction([asHub](Tx& tx) { return readStart(tx, asHub); });
    const QList<RelayedOp> ops = relayed(start);

    if (hub) {
        // The hub's own operations are in its tables already: logged and marked together.
        const QDateTime now = hub->now();
        co_await _db->transaction([hub, ops, now](Tx& tx) {
            if (auto failure = hub->accept(tx, ops, false, now)) std::rethrow_exception(failure);
            markShared(tx, ops);
        });
        co_return LanReport{};
    }

    if (!start.address || !key || key->isEmpty()) throw HubException::notConfigured();
    const QString address = *start.address;
    if (!ops.isEmpty()) {
        co_await _client->send(address, *key, ops);
        co_await _db->transaction([ops](Tx& tx) { markShared(tx, ops); });
    }

    const qint64 since = start.since;
    const QList<Json> fetched = co_await _client->fetch(address, *key, since);
    if (fetched.isEmpty()) co_return LanReport{};

    const LocalOpApplier applier = *_applier;
    const QDateTime now = applier.now();
    // One transaction for the page: the applied operations and the number they reach commit
    // together. A format failure skips its operation; any other failure keeps everything as it
    // was, so the next exchange tries the same page again.
    co_await _db->transaction([fetched, since, applier, now](Tx& tx) {
        const QSet<QString> own = sharedIds(tx);
        qint64 last = since;
        for (const Json& j : fetched) {
            const qint64 seq = j.at("seq").get<qint64>();
            const auto opId = j.contains("op_id") && j["op_id"].is_string() ? fromStd(j["op_id"].get<std::string>()) : QString();
            if (opId.isEmpty() || !own.contains(opId)) {
                try {
                    const RelayedOp op = RelayedOp::fromJson(j);
                    tx.transaction([&](Tx& inner) { applier.apply(inner, op, now); });
                } catch (const JsonTypeError&) {
                    // Malformed: no later fix can apply it, so it must not hold back the others.
                }
            }
            last = seq;
        }
        if (last != since) SettingsStore::write(tx, QString::fromLatin1(keys::hubLastSeq), QString::number(last));
    });
    co_return LanReport{};
}

}  // namespace qv
