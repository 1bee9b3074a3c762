#include "core/sync/lan_sync.h"

#include "core/data/local/query.h"
#include "core/data/local/settings_keys.h"
#include "core/domain/status_words.h"
#include "core/hub/hub_exception.h"

#include <QElapsedTimer>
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
// The id of the operation at the place "hub_last_seq" holds. The hub says which one sits there
// now: another one means its log went back and grew again, which its highest number alone may
// no longer show.
const QString placeOpKey = QStringLiteral("hub_last_op");

// This terminal holds the operation already: one it recorded itself, one it took from a hub
// before, or one it logged while serving the hub. None is ever applied (again) from a hub.
bool known(Tx& tx, const QString& opId) {
    const auto& db = tx.db();
    return tx.count(db.relaySent(), db.relaySent().opId.equals(opId)) > 0 ||
           tx.count(db.outboxOps(), db.outboxOps().opId.equals(opId)) > 0 ||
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
// oldest first, at most `limit` (none: all), in one query. Operations that the server rejected
// are not shared; a payload must be an object. One too large for a hub to serve back waits for
// the server.
QList<RelayedOp> unsharedOps(Tx& tx, std::optional<qsizetype> limit) {
    const QString origin = SettingsStore::read(tx, QString::fromLatin1(keys::terminalCode)).value_or(QStringLiteral("?"));
    const auto& outbox = tx.db().outboxOps();
    const auto& sent = tx.db().relaySent();
    const Expr notSent{QStringLiteral("NOT EXISTS (SELECT 1 FROM %1 WHERE %2 = %3)")
                           .arg(quoteIdent(sent.actualTableName()), sent.opId.qualifiedSql(), outbox.opId.qualifiedSql()),
                       {}};
    auto query = select(outbox)
                     .where(outbox.status.equals(outboxStatus::pendiente) && outbox.type.isIn(relayedKinds()) && notSent)
                     .orderBy({outbox.rowidAsc()});
    if (limit) query.limit(*limit);
    QList<RelayedOp> ops;
    for (auto& r : tx.get(query)) {
        Json payload = parseJson(r.payload);
        if (!payload.is_object()) throw JsonTypeError("outbox payload of " + toStd(r.opId) + " is not an object");
        RelayedOp op{r.opId, r.type, r.aggregateId, std::move(payload), origin};
        if (!HubStore::servable(op)) {
            qWarning().noquote() << "LAN exchange: operation" << r.opId << "is too large for the hub; it waits for the server";
            continue;
        }
        ops.push_back(std::move(op));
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
    SettingsStore::remove(tx, placeOpKey);
    SettingsStore::write(tx, logOwnerKey, hub);
    SettingsStore::remove(tx, ownerAddressKey);
}

HubException changedHub() {
    return HubException(QStringLiteral("El concentrador local cambió durante el intercambio."));
}

// Once in an exchange the terminal starts over in a log that went back; a second time it stops.
HubException wentBackAgain() {
    return HubException(QStringLiteral("El registro del concentrador local volvió atrás durante el intercambio."));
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

    // Reads the hub's log after `since` (`placeOp` the id read there) and applies it, page after
    // page while the hub holds more, for at most the read budget: a terminal back from a break
    // catches up in one exchange. Every page is applied in a transaction of its own on the
    // database thread, so the event loop stays free between and during them.
    QCoro::Task<void> read(qint64 since, std::optional<QString> placeOp, const LocalOpApplier& applier) {
        QElapsedTimer spent;
        spent.start();
        for (;;) {
            HubPage page = co_await client->fetch(address, key, since);
            if (!alive) co_return;
            // A hub that does not name itself is told apart by its address.
            const QString hub = page.hub.isEmpty() ? QStringLiteral("@") + address : page.hub;
            const HubCourse::Step step = course.meet(hub);
            if (step == HubCourse::Step::other) throw changedHub();
            const bool wentBack = step != HubCourse::Step::restart && since > 0 &&
                                  ((page.last && since > *page.last) ||
                                   (page.at && placeOp && !placeOp->isEmpty() && *page.at != *placeOp));
            if (step == HubCourse::Step::restart || wentBack) {
                // Another hub, or this one with a log that went back: from its beginning, once.
                if (restarted) throw wentBack ? wentBackAgain() : changedHub();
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
                placeOp.reset();
                continue;
            }
            // A place kept before the ids were: the id the hub holds there now stands for it.
            const std::optional<QString> adoptAt = since > 0 && !placeOp && page.at && !page.at->isEmpty() ? page.at : std::nullopt;
            const qsizetype count = page.ops.size();
            const Applied applied = co_await apply(std::move(page.ops), since, adoptAt, applier, step, hub);
            if (!alive) co_return;
            if (applied.failure) std::rethrow_exception(applied.failure);
            const bool progressed = applied.last != since;
            if (progressed) placeOp = applied.lastOp;
            since = applied.last;
            const bool more = page.last ? since < *page.last : count >= HubStore::pageSize;
            if (!progressed || !more || spent.elapsed() >= LanSync::readBudget.count()) co_return;
        }
    }

    // What applying one page did.
    struct Applied {
        qint64 last = 0;
        QString lastOp;
        std::exception_ptr failure;
    };

    // The operations applied, the place they reach (with the id there) and the hub they count in
    // commit together. A format failure skips its operation; any other failure stops at that
    // operation, keeping those before it.
    QCoro::Task<Applied> apply(QList<Json> fetched, qint64 since, std::optional<QString> adoptAt, LocalOpApplier applier,
                               HubCourse::Step step, QString hub) {
        const QDateTime now = applier.now();
        co_return co_await db->transaction([fetched, since, adoptAt, applier, now, step, hub](Tx& tx) {
            HubCourse::settle(tx, step, hub);
            Applied out{.last = since};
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
                out.last = seq;
                out.lastOp = opId;
            }
            if (out.last != since) {
                SettingsStore::write(tx, QString::fromLatin1(keys::hubLastSeq), QString::number(out.last));
                SettingsStore::write(tx, placeOpKey, out.lastOp);
            } else if (adoptAt) {
                SettingsStore::write(tx, placeOpKey, *adoptAt);
            }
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
        std::optional<QString> placeOp;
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
        s.placeOp = SettingsStore::read(tx, placeOpKey);
        s.logOwner = SettingsStore::read(tx, logOwnerKey);
        return s;
    });
    if (!alive) co_return;
    if (!start.address || !key || key->isEmpty()) throw HubException::notConfigured();

    Round round{_db, _client, *start.address, *key, HubCourse(start.logOwner), alive};
    co_await round.share(start.unshared);
    if (!alive) co_return;
    if (round.restarted) {
        co_await round.read(0, std::nullopt, *_applier);
    } else {
        co_await round.read(start.since, start.placeOp, *_applier);
    }
}

}  // namespace qv
