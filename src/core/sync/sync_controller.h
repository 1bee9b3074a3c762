#pragma once

#include "core/async/lifetime.h"
#include "core/async/stream.h"
#include "core/data/remote/realtime_client.h"
#include "core/data/repositories/session.h"
#include "core/di/notifier.h"
#include "core/domain/clock.h"
#include "core/sync/sync_status.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace qv {

class HubServer;
class HubStore;
class LanSync;
class Ref;
class SecureStore;
class SyncApi;
class SyncEngine;
namespace db {
class SettingsStore;
}
template <class T>
class Completer;

// Runs the terminal's sync while a staff session is signed in: every period, on demand, for
// every realtime event and when the realtime connection comes up. When the server cannot be
// reached it exchanges operations over the LAN hub instead; cashier and administrator terminals
// also serve the hub. Its state is the status the screens show.
class SyncController : public Notifier<SyncStatus> {
public:
    struct Options {
        std::chrono::milliseconds period{15000};
        // Handed to the realtime client (tests shrink its reconnect waits).
        RealtimeClient::TimerInterval realtimeInterval;
        Clock clock = systemNow;
    };

    // What a run uses. The hub server and the LAN exchange are held from the start; the rest is
    // asked for when a run, the hub or the realtime client first needs it.
    struct Services {
        HubServer* hub = nullptr;
        LanSync* lan = nullptr;
        std::function<SyncEngine&()> engine;
        std::function<SecureStore&()> secrets;
        std::function<HubStore&()> hubStore;
        std::function<SyncApi&()> api;
        std::function<const db::SettingsStore&()> settings;
    };

    // Stops itself when the container disposes its entry.
    SyncController(Ref& ref, Services services);
    SyncController(Ref& ref, Services services, Options options);
    ~SyncController() override;

    // Stops what runs, then starts the periodic sync, a first sync (the hub follows it on
    // cashier and administrator terminals) and the realtime client. A session without a terminal
    // code (the demonstration) syncs nothing: every later run asked for is skipped until a
    // session with one starts.
    void start(Session session);
    // Stops the timer, the realtime client and the hub; the status stays.
    void stop();
    // Runs one sync, or notes that exactly one more run is wanted when one is running (and
    // returns at once); does nothing after a start without a terminal code. Server failures end in the offline or error status; other failures
    // set the error status and then reach the caller.
    QCoro::Task<void> syncNow();

    bool isStarted() const { return _timer != nullptr; }
    // A run is wanted or under way (also one left over from a stopped session).
    bool isRunning() const { return _running || _inFlight != nullptr; }

    static QString hubServingText();
    static QString hubClientText();

private:
    QCoro::Task<void> _firstRun(Session session, quint64 generation);
    QCoro::Task<void> _startHub(Session session, quint64 generation);
    QCoro::Task<void> _startRealtime(Session session, quint64 generation);
    QCoro::Task<std::optional<QString>> _exchangeOverLan();
    void _onConnected(bool connected);
    bool _current(quint64 generation) const { return _timer && generation == _generation; }

    Services _services;
    Options _options;
    std::unique_ptr<QTimer> _timer;
    std::shared_ptr<RealtimeClient> _realtime;
    std::vector<Subscription> _subscriptions;
    bool _running = false;
    bool _rerun = false;
    bool _realtimeConnected = false;
    bool _withoutTerminal = false;
    HubServer* _hub;
    LanSync* _lan;
    // The staff server client told about the hub this terminal serves.
    SyncApi* _hubAdvertisedBy = nullptr;
    // Every start and stop begins a new generation; work of an older one stands down.
    quint64 _generation = 0;
    // The run whose engine call is under way, also one left over from a stopped session.
    std::shared_ptr<Completer<bool>> _inFlight;
    // Last: runs still waiting on the server, the hub or the database stop when this goes.
    Lifetime _life;
};

}  // namespace qv
