/*
 * Reports a driver's position from a timer, in a coroutine that `start` and `stop` can overtake
 * while it waits. A report keeps the generation it began in and compares it before each further
 * step, so one that was overtaken drops out. `_busy` spans generations: the exits taken after it
 * is set go through `finish`, which frees it and runs a first report that had to be put off.
 */
#include "features/deliveries/driver_tracker.h"

#include "core/async/detach.h"
#include "core/data/remote/api_exception.h"
#include "core/data/remote/sync_api.h"
#include "core/data/repositories/delivery_repository.h"
#include "core/location/location_service.h"

#include <memory>

namespace qv {

DriverTracker::DriverTracker(const DeliveryRepository& deliveries, LocationService& location, SyncApi* api,
                             std::chrono::milliseconds period)
    : _deliveries(deliveries), _location(location), _api(api) {
    _timer.setInterval(period);
    connect(&_timer, &QTimer::timeout, this, [this] { detach(tick()); });
}

DriverTracker::~DriverTracker() { stop(); }

void DriverTracker::start(qint64 userId) {
    if (_user == userId && _timer.isActive()) return;
    // Stopping first makes a report for the former user stale: one begun in generation 4 finds 6
    // after this stop and the increment below.
    stop();
    ++_generation;
    _user = userId;
    _timer.start();
    // `tick` turns away while busy, so without the flag the first report would wait a whole
    // period.
    if (_busy) {
        _reportWhenFree = true;
    } else {
        detach(tick());
    }
}

void DriverTracker::stop() {
    _timer.stop();
    _user.reset();
    _reportWhenFree = false;
    ++_generation;
}

QCoro::Task<bool> DriverTracker::tick() {
    if (!_user || !_api || isBusy()) co_return false;
    const quint64 generation = _generation;
    const qint64 userId = *_user;
    _busy = true;
    // The container may dispose the tracker while a report waits.
    const Lifetime::Alive alive = _life.alive();
    // `alive` is tested first, as `_generation` cannot be read once the tracker is gone.
    auto current = [&] { return alive && _generation == generation; };
    auto finish = [&] {
        if (!alive) return;
        _busy = false;
        if (_reportWhenFree) {
            _reportWhenFree = false;
            detach(tick());
        }
    };
    try {
        const auto active = co_await _deliveries.activeOf(userId);
        // The position is not read while the driver has nothing to deliver.
        if (!current() || active.isEmpty()) {
            finish();
            co_return false;
        }
        const GeoPoint point = co_await _location.current();
        if (!current()) {
            finish();
            co_return false;
        }
        co_await _api->reportLocation(point.latitude, point.longitude);
        // Stored only once the server took it, and only for the user still tracked.
        if (!current()) {
            finish();
            co_return false;
        }
        co_await _deliveries.rememberDriverPosition(userId, point.latitude, point.longitude);
    } catch (const LocationUnavailable&) {
        // No position, or a failed request, ends only this report; the timer tries again next
        // period. Other exceptions go on to the caller.
        finish();
        co_return false;
    } catch (const ApiException&) {
        finish();
        co_return false;
    } catch (...) {
        finish();
        throw;
    }
    finish();
    co_return true;
}

}  // namespace qv
