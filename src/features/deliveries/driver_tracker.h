#pragma once

#include "core/async/lifetime.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

namespace qv {

class DeliveryRepository;
class LocationService;
class SyncApi;

// While a driver is signed in, checks every period whether they have deliveries under way and,
// if so, reports the device's position to the server and, once accepted, stores it on those
// deliveries. One report at a time; a report still under way when tracking stops or changes
// user stores nothing.
class DriverTracker : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds defaultPeriod{20};

    // `api` may be null: nothing is then reported.
    DriverTracker(const DeliveryRepository& deliveries, LocationService& location, SyncApi* api,
                  std::chrono::milliseconds period = defaultPeriod);
    ~DriverTracker() override;

    // Tracks `userId`: a report at once (or as soon as one still running ends) and one every
    // period. Again with the same user while running: nothing.
    void start(qint64 userId);
    // One report; true when a position was reported and stored.
    QCoro::Task<bool> tick();
    void stop();

    std::optional<qint64> trackedUser() const { return _user; }
    bool isRunning() const { return _timer.isActive(); }
    bool isBusy() const { return _busy; }

private:
    const DeliveryRepository& _deliveries;
    LocationService& _location;
    SyncApi* _api;
    QTimer _timer;
    std::optional<qint64> _user;
    // Every start and stop begins a new generation; a report belongs to the one it began in.
    quint64 _generation = 0;
    // Set while a report of any generation runs: a sign-out and in does not start a second.
    bool _busy = false;
    // A start found an older report still running: its first report follows that one.
    bool _reportWhenFree = false;
    // Last: a report still waiting on the position, the server or the database stops there.
    Lifetime _life;
};

}  // namespace qv
