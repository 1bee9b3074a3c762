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
// lease, another interface) while the log stays the same; another hub has another log. The
// stored key keeps its name: terminals in service hold their place under it.
const QString logOwnerKey = QStringLiteral("hub_last_seq_hub");
// Files may still hold, under this key, the address of the hub their number counts in, without
// its identity: that number stands for the first hub that names itself, and the key goes.
const QString ownerAddressKey = QStringLiteral("hub_exchange_address");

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

// This terminal's pending operations of the relayed kinds that no hub it follows has yet,
// oldest first, at most `limit` (none: all). Operations that the server rejected are not
// shared; a payload must be an object.
QList<RelayedOp> unsharedOps(Tx& tx, std::optional<qsizetype> limit) {
    const QString origin = SettingsStore::read(tx, QString::fromLatin1(keys::terminalCode)).value_or(QStringLiteral("?"));
    const auto& outbox = tx.db().outboxOps();
    QList<RelayedOp> ops;
    for (auto& r : tx.get(select(outbox).where(outbox.status.equals(outboxStatus::pendiente)).orderBy({outbox.rowidAsc()}))) {
        if (limit && ops.size() >= *limit) break;
        if (!isRelayedKind(r.type) || shared(tx, r.opId)) continue;
        Json payload = parseJson(r.payload);
        if (!payload.is_object()) throw JsonTypeError("outbox payload of " + toStd(r.opId) + " is not an object");
        ops.push_back(RelayedOp{r.opId, r.type, r.aggregateId, std::move(payload), origin});
    }
    return ops;
}

// Another hub, or this one with a log that went back: its numbers start anew, and it may lack
// what this terminal gave before, so the pending operations are offered again (a hub keeps
// each operation once).
void followNewHub(Tx& tx, const QString& hub) {
    const auto& outbox = tx.db().outboxOps();
    for (const auto& r : tx.get(select(outbox).where(outbox.status.equals(outboxStatus::pendiente))))
        tx.deleteWhere(tx.db().relaySent(), tx.db().relaySent().opId.equals(r.opId));
    SettingsStore::remove(tx, QString::fromLatin1(keys::hubLastSeq));
    SettingsStore::write(tx, logOwnerKey, hub);
    SettingsStore::remove(tx, ownerAddressKey);
}

HubException changedHub() {
    return HubException(QStringLiteral("El concentrador local cambió durante el intercambio."));
}

// The hub one exchange deals with. The first answer that names its hub settles it: the saved
// place stands when it is the hub the place counts in, and starts over when it is another.
// An answer of any other hub ends the exchange with nothing of it taken: two hubs answering
// at one address (a hand-over between tills) must never mix their logs.
class HubCourse {
public:
    enum class Step {
        same,     // the hub of the saved place
        adopt,    // the first hub ever heard of: the saved place stands for it
        restart,  // another hub: start over in its log
        other,    // not the hub this exchange deals with
    };

    explicit HubCourse(std::optional<QString> saved) : _saved(std::move(saved)) {}

    // What an answer from `hub` means; an empty identity tells nothing.
    Step meet(const QString& hub) {
        if (hub.isEmpty()) return Step::same;
        if (_current) return *_current == hub ? Step::same : Step::other;
        _current = hub;
        if (_saved == hub) return Step::same;
        return _saved ? Step::restart : Step::adopt;
    }

    // Writes what the step changes, in the caller's transaction.
    static void settle(Tx& tx, Step step, const QString& hub) {
        if (step == Step::restart) followNewHub(tx, hub);
        if (step == Step::adopt) {
            SettingsStore::write(tx, logOwnerKey, hub);
            SettingsStore::remove(tx, ownerAddressKey);
        }
    }

private:
    std::optional<QString> _saved;
    std::optional<QString> _current;
};

// The first operations of `pending`, taken off it, within the page bounds.
QList<RelayedOp> takePage(QList<RelayedOp>& pending) {
    qsizetype count = 0;
    qint64 bytes = 0;
    while (count < pending.size() && count < LanSync::sharePageOps) {
        bytes += qint64(dumpJson(pending[count].toJson()).size());
        if (count > 0 && bytes > LanSync::sharePageBytes) break;
        ++count;
    }
    QList<RelayedOp> page = pending.first(count);
    pending.remove(0, count);
    return page;
}

// One exchange of a terminal with the hub at one address.
struct Round {
    const AppDatabase* db;
    HubClient* client;
    QString address;
    QString key;
    HubCourse course;
    // Whether the exchange's owner, and the database and client it lent, are still there.
    Lifetime::Alive alive;
    int pagesLeft = LanSync::sharePagesPerExchange;
    bool restarted = false;

    // Each page is marked shared once the hub that took it is known to be this exchange's hub.
    QCoro::Task<void> share(QList<RelayedOp> pending) {
        while (pagesLeft > 0 && !pending.isEmpty()) {
            --pagesLeft;
            const QList<RelayedOp> page = takePage(pending);
            const QString hub = co_await client->send(address, key, page);
            if (!alive) co_return;
            const HubCourse::Step step = course.meet(hub);
            if (step == HubCourse::Step::other || (step == HubCourse::Step::restart && restarted)) throw changedHub();
            co_await db->transaction([step, hub, page](Tx& tx) {
                HubCourse::settle(tx, step, hub);
                markShared(tx, page);
            });
            if (!alive) co_return;
            if (step == HubCourse::Step::restart) {
                restarted = true;
                const qsizetype limit = shareLimit();
                pending = co_await db->transaction([limit](Tx& tx) { return unsharedOps(tx, limit); });
                if (!alive) co_return;
            }
        }
    }

    // Reads the hub's log after `since` and applies it: one page, and the pages after it as
    // long as they hold only what this terminal has (its own operations coming back), so the
    // echo of a shared backlog never keeps the others' operations away for long.
    QCoro::Task<void> read(qint64 since, const LocalOpApplier& applier) {
        for (int pages = 0; pages <= LanSync::sharePagesPerExchange; ++pages) {
            HubPage page = co_await client->fetch(address, key, since);
            if (!alive) co_return;
            // A hub that does not name itself is told apart by its address.
            const QString hub = page.hub.isEmpty() ? QStringLiteral("@") + address : page.hub;
            const HubCourse::Step step = course.meet(hub);
            if (step == HubCourse::Step::other) throw changedHub();
            if (step == HubCourse::Step::restart || (page.last && since > *page.last)) {
                // Another hub, or this one with a log that went back: from its beginning, once.
                if (restarted) throw changedHub();
                restarted = true;
                const qsizetype limit = shareLimit();
                const QList<RelayedOp> again = co_await db->transaction([limit, hub](Tx& tx) {
                    followNewHub(tx, hub);
                    return unsharedOps(tx, limit);
                });
                if (!alive) co_return;
                co_await share(again);
                if (!alive) co_return;
                since = 0;
                continue;
            }
            const Applied applied = co_await apply(std::move(page.ops), since, applier, step, hub);
            if (!alive) co_return;
            if (applied.failure) std::rethrow_exception(applied.failure);
            if (applied.last == since || !applied.onlyKnown) co_return;
            since = applied.last;
        }
    }

    // What applying one page did.
    struct Applied {
        qint64 last = 0;
        bool onlyKnown = true;
        std::exception_ptr failure;
    };

    // The operations applied, the number they reach and the hub they count in commit together.
    // A format failure skips its operation; any other failure stops at that operation, keeping
    // those before it.
    QCoro::Task<Applied> apply(QList<Json> fetched, qint64 since, LocalOpApplier applier, HubCourse::Step step, QString hub) {
        const QDateTime now = applier.now();
        co_return co_await db->transaction([fetched, since, applier, now, step, hub](Tx& tx) {
            HubCourse::settle(tx, step, hub);
            Applied out{.last = since};
            for (const Json& j : fetched) {
                const qint64 seq = j.at("seq").get<qint64>();
                const auto opId = j.contains("op_id") && j["op_id"].is_string() ? fromStd(j["op_id"].get<std::string>()) : QString();
                if (opId.isEmpty() || !known(tx, opId)) {
                    out.onlyKnown = false;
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
                out.last = seq;
            }
            if (out.last != since) SettingsStore::write(tx, QString::fromLatin1(keys::hubLastSeq), QString::number(out.last));
            return out;
        });
    }

    qsizetype shareLimit() const { return qsizetype(pagesLeft) * LanSync::sharePageOps; }
};

}  // namespace

LanSync::LanSync(const AppDatabase& db, const SettingsStore&, HubClient& client, const LocalOpApplier& applier,
                 SecureStore& secrets)
    : _db(&db), _client(&client), _applier(&applier), _secrets(&secrets) {}

QCoro::Task<LanReport> LanSync::exchange() {
    if (HubStore* hub = _hub) {
        co_await _logOwn(*hub);
    } else {
        co_await _exchangeWithHub();
    }
    co_return LanReport{};
}

QCoro::Task<void> LanSync::_logOwn(HubStore& hub) {
    const Lifetime::Alive alive = _life.alive();
    // Its own log is one more hub: what this terminal gave another hub before goes into it
    // too, and a later return to another hub offers again what was recorded meanwhile.
    const QString self = co_await hub.identity();
    if (!alive) co_return;
    const QDateTime now = hub.now();
    const HubStore* store = &hub;
    // The hub's own operations are in its tables already: logged and marked together.
    co_await _db->transaction([store, self, now](Tx& tx) {
        if (SettingsStore::read(tx, logOwnerKey) != self) followNewHub(tx, self);
        const QList<RelayedOp> ops = unsharedOps(tx, std::nullopt);
        if (auto failure = store->accept(tx, ops, false, now)) std::rethrow_exception(failure);
        markShared(tx, ops);
    });
}

QCoro::Task<void> LanSync::_exchangeWithHub() {
    struct Start {
        std::optional<QString> address;
        QList<RelayedOp> unshared;
        qint64 since = 0;
        std::optional<QString> logOwner;
    };
    const Lifetime::Alive alive = _life.alive();
    const std::optional<QString> key = co_await _secrets->read(QString::fromLatin1(keys::secureHubKey));
    if (!alive) co_return;
    const Start start = co_await _db->transaction([](Tx& tx) {
        Start s;
        s.address = SettingsStore::read(tx, QString::fromLatin1(keys::hubAddress));
        if (!s.address || s.address->trimmed().isEmpty()) {
            s.address.reset();
            return s;
        }
        s.unshared = unsharedOps(tx, qsizetype(LanSync::sharePagesPerExchange) * LanSync::sharePageOps);
        s.since = storedSeq(tx);
        s.logOwner = SettingsStore::read(tx, logOwnerKey);
        return s;
    });
    if (!alive) co_return;
    if (!start.address || !key || key->isEmpty()) throw HubException::notConfigured();

    Round round{_db, _client, *start.address, *key, HubCourse(start.logOwner), alive};
    co_await round.share(start.unshared);
    if (!alive) co_return;
    co_await round.read(round.restarted ? 0 : start.since, *_applier);
}

}  // namespace qv
