/*
 * Decides when the sync engine runs for a signed-in session and turns each result into the status
 * on screen. Timer ticks, realtime events, a new connection and the first run all end in syncNow,
 * which merges overlapping requests. Two checks protect work that resumes after a wait: the alive
 * handle tells whether the controller still exists, and the generation tells whether the same
 * session is still running. The hub starts after the first run, and stop undoes what the session
 * set up.
 */
#include "core/sync/sync_controller.h"

#include "core/async/detach.h"
#include "core/data/local/settings_keys.h"
#include "core/data/local/settings_store.h"
#include "core/data/remote/api_exception.h"
#include "core/data/remote/realtime_settings.h"
#include "core/di/completer.h"
#include "core/di/ref.h"
#include "core/hub/hub_server.h"
#include "core/hub/hub_store.h"
#include "core/security/secure_store.h"
#include "core/sync/lan_sync.h"
#include "core/sync/sync_engine.h"
#include "core/util/json.h"

#include <QTimer>

namespace qv {

namespace {

// The staff read one sentence; what went wrong in detail goes to the log.
QString failureText(std::exception_ptr failure) {
    QString detail = QStringLiteral("an unknown failure");
    bool unreadable = false;
    try {
        // Rethrown only to sort the failure by type. The JSON handlers stand before the general
        // one, which would otherwise catch library errors first and lose the "unreadable"
        // distinction.
        std::rethrow_exception(failure);
    } catch (const JsonTypeError& e) {
        unreadable = true;
        detail = QString::fromUtf8(e.what());
    } catch (const Json::exception& e) {
        unreadable = true;
        detail = QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        detail = QString::fromUtf8(e.what());
    } catch (...) {
    }
    qWarning().noquote() << "Sync failed outside the server client:" << detail;
    return unreadable ? QStringLiteral("El servidor dio una respuesta que no se pudo leer.")
                      : QStringLiteral("No se pudo terminar la sincronización; se volverá a intentar.");
}

// Takes the pointer by value so that the client lives in the coroutine until its disposal ends,
// even though the controller has already let go of it.
QCoro::Task<void> disposeClient(std::shared_ptr<RealtimeClient> client) { co_await client->dispose(); }

}  // namespace

QString SyncController::hubServingText() {
    return QStringLiteral("Sin internet. Esta caja está enlazando a las demás terminales del local.");
}

QString SyncController::hubClientText() {
    return QStringLiteral("Sin internet. Conectado a la caja del local: los pedidos siguen llegando.");
}

SyncController::SyncController(Ref& ref, Services services) : SyncController(ref, std::move(services), Options{}) {}

SyncController::SyncController(Ref& ref, Services services, Options options)
    : Notifier<SyncStatus>(SyncStatus{}),
      _services(std::move(services)),
      _options(std::move(options)),
      _hub(_services.hub),
      _lan(_services.lan) {
    ref.onDispose([this, alive = _life.alive()] {
        if (alive) stop();
    });
}

SyncController::~SyncController() {
    // Ended first, so a coroutine that resumes later finds its alive handle false and leaves the
    // members alone.
    _life.end();
    _subscriptions.clear();
    if (_realtime) detach(disposeClient(std::move(_realtime)));
}

void SyncController::start(Session session) {
    stop();
    _withoutTerminal = !session.isConnected();
    if (_withoutTerminal) return;
    // From generation 4, the stop above makes 5 and this makes 6. A coroutine still holding 4 then
    // fails its comparison and changes nothing for the new session.
    const quint64 generation = ++_generation;
    _timer = std::make_unique<QTimer>();
    _timer->setInterval(_options.period);
    QObject::connect(_timer.get(), &QTimer::timeout, [this] { detach(syncNow()); });
    _timer->start();
    // The timer first fires after a full period, so the first run is launched directly.
    detach(_firstRun(session, generation));
    detach(_startRealtime(session, generation));
}

void SyncController::stop() {
    ++_generation;
    _timer.reset();
    for (auto& s : _subscriptions) s.cancel();
    _subscriptions.clear();
    if (_realtime) detach(disposeClient(std::move(_realtime)));
    _realtime.reset();
    _realtimeConnected = false;
    // A run still under way finishes on its own; the next session does not wait for its flags.
    _running = false;
    // _inFlight is deliberately left set: the next session's run waits on it before using the
    // engine.
    _rerun = false;
    _hub->stop();
    // A stopped hub is never advertised to the server.
    if (_hubAdvertisedBy) {
        _hubAdvertisedBy->setHubAddress(std::nullopt);
        _hubAdvertisedBy = nullptr;
    }
    _lan->setHub(nullptr);
}

QCoro::Task<void> SyncController::_firstRun(Session session, quint64 generation) {
    const Lifetime::Alive alive = _life.alive();
    std::exception_ptr failure;
    try {
        co_await syncNow();
    } catch (...) {
        // Kept rather than handled here because co_await is not allowed inside a catch block. The
        // hub still gets its start after a failed first run, and the failure is passed on
        // afterwards.
        failure = std::current_exception();
    }
    if (alive) co_await _startHub(session, generation);
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> SyncController::syncNow() {
    // Without a terminal code there is no server to reach nor any error to show for it.
    if (_withoutTerminal) co_return;
    if (_running) {
        // A flag, not a counter: three events during one run lead to a single further run.
        _rerun = true;
        co_return;
    }
    _running = true;
    const quint64 generation = _generation;
    const Lifetime::Alive alive = _life.alive();
    setState(SyncStatus{SyncPhase::syncing, std::nullopt, state().lastSyncAt, _realtimeConnected, false});

    // Never two engine runs at once, even when a stopped session's run is still under way.
    while (_inFlight) {
        // The local copy keeps the completer alive while waiting, as the finishing run clears the
        // member. The loop checks again because another waiting run may have taken the place
        // meanwhile.
        auto previous = _inFlight;
        co_await previous->wait();
        if (!alive) co_return;
    }
    auto mine = std::make_shared<Completer<bool>>();
    _inFlight = mine;

    std::optional<SyncStatus> next;
    std::optional<ApiException> apiError;
    std::exception_ptr failure;
    try {
        SyncEngine& engine = _services.engine();
        const SyncReport report = co_await engine.sync();
        std::optional<QString> message;
        // Rejected operations do not make the run a failure: the phase is idle and the time moves,
        // with the number shown in the message.
        if (report.rejected > 0)
            message = QString::number(report.rejected) + QStringLiteral(" operación(es) rechazadas por el servidor");
        if (alive) next = SyncStatus{SyncPhase::idle, message, _options.clock(), false, false};
    } catch (const ApiException& e) {
        apiError = e;
    } catch (...) {
        failure = std::current_exception();
    }
    if (apiError && alive) {
        std::optional<QString> lan;
        // The LAN is tried only when the server could not be reached. If the exchange works, its
        // text replaces the server's offline message and the last field is true; any other server
        // error is shown as it is.
        if (apiError->offline()) lan = co_await _exchangeOverLan();
        if (apiError->offline()) {
            next = SyncStatus{SyncPhase::offline, lan.value_or(apiError->message()), std::nullopt, false, lan.has_value()};
        } else {
            next = SyncStatus{SyncPhase::error, apiError->message(), std::nullopt, false, false};
        }
    }

    // Completed before the alive check, so waiting runs are released even when the controller is
    // gone. Only the local pointer is used here.
    mine->complete(true);
    if (!alive) {
        if (failure) std::rethrow_exception(failure);
        co_return;
    }
    // Cleared only while it is still this run's own entry, so another run's marker is not wiped.
    if (_inFlight == mine) _inFlight.reset();
    // After a stop or a new start, the status and both flags belong to the newer generation, so an
    // older run leaves them untouched.
    if (generation == _generation) {
        // Never left "syncing" after a failure outside the server client.
        if (failure) next = SyncStatus{SyncPhase::error, failureText(failure), std::nullopt, false, false};
        if (next) {
            // Only a success moves the time; every status shows the realtime flag as it is now.
            if (next->phase != SyncPhase::idle) next->lastSyncAt = state().lastSyncAt;
            next->realtime = _realtimeConnected;
            setState(*next);
        }
        // Must be cleared before the next call, which would otherwise only set _rerun again and
        // return.
        _running = false;
        if (_rerun) {
            _rerun = false;
            detach(syncNow());
        }
    }
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<std::optional<QString>> SyncController::_exchangeOverLan() {
    const Lifetime::Alive alive = _life.alive();
    LanSync* lan = _lan;
    try {
        co_await lan->exchange();
    } catch (const std::exception& e) {
        // The hub's own messages are not for the user; the server's offline text stays.
        qWarning().noquote() << "LAN exchange failed:" << QString::fromUtf8(e.what());
        co_return std::nullopt;
    } catch (...) {
        qWarning() << "LAN exchange failed";
        co_return std::nullopt;
    }
    if (!alive) co_return std::nullopt;
    // With a hub store set by _startHub this terminal is the one serving; without it, it was a
    // client of another.
    co_return lan->hub() ? hubServingText() : hubClientText();
}

QCoro::Task<void> SyncController::_startHub(Session session, quint64 generation) {
    if (session.role != AppRole::cajero && session.role != AppRole::administrador) co_return;
    const Lifetime::Alive alive = _life.alive();
    SecureStore& secrets = _services.secrets();
    const auto key = co_await secrets.read(QString::fromLatin1(keys::secureHubKey));
    // The session may have ended during the read. From here on nothing waits, so stop cannot slip
    // in between starting the hub and recording it.
    if (!alive || !key || key->isEmpty() || !_current(generation)) co_return;
    HubStore& store = _services.hubStore();
    const auto address = _hub->start(*key, store);
    if (!address) co_return;
    _lan->setHub(&store);
    SyncApi& api = _services.api();
    api.setHubAddress(*address);
    // Remembered so that stop withdraws the address from the same client that was given it.
    _hubAdvertisedBy = &api;
}

QCoro::Task<void> SyncController::_startRealtime(Session session, quint64 generation) {
    const Lifetime::Alive alive = _life.alive();
    const db::SettingsStore& settings = _services.settings();
    const auto serverUrl = co_await settings.read(QString::fromLatin1(keys::serverUrl));
    if (!alive) co_return;
    const auto realtime = co_await settings.read(QString::fromLatin1(keys::realtime));
    if (!alive || !serverUrl || !realtime) co_return;
    if (!session.branchId || !_current(generation)) co_return;

    const RealtimeSettings parsed = RealtimeSettings::fromJson(parseJson(*realtime));
    // Branch 3 with user 12 listens on "private-branch.3" and "private-user.12"; without a user id
    // only the branch channel is used.
    QStringList channels{QStringLiteral("private-branch.") + QString::number(*session.branchId)};
    if (session.userId) channels << QStringLiteral("private-user.") + QString::number(*session.userId);
    SyncApi& api = _services.api();
    _realtime = std::make_shared<RealtimeClient>(api, channels, RealtimeClient::buildUri(*serverUrl, parsed),
                                                 _options.realtimeInterval);
    // Both subscriptions are in place before the client starts, so its first connection report is
    // not missed. The event's content is ignored: it only signals that a sync is due.
    _subscriptions.push_back(_realtime->events().listen(nullptr, [this](const RealtimeEvent&) { detach(syncNow()); }));
    _subscriptions.push_back(_realtime->connected().listen(nullptr, [this](bool up) { _onConnected(up); }));
    _realtime->start();
}

void SyncController::_onConnected(bool connected) {
    // Stored apart from the status because a run under way builds its own and copies this flag in
    // when it ends.
    _realtimeConnected = connected;
    const SyncStatus& now = state();
    setState(SyncStatus{now.phase, now.message, now.lastSyncAt, connected, false});
    // Catches up on changes whose events may have been missed while the connection was down.
    if (connected) detach(syncNow());
}

}  // namespace qv
