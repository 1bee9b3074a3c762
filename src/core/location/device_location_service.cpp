/*
 * Asks the platform for one position and returns it as a GeoPoint, or throws LocationUnavailable
 * with a message that fits the cause. The source is checked first; then two signal handlers share
 * one Completer, which a position or an error settles while the coroutine waits.
 */
#include "core/location/device_location_service.h"

#include "core/di/completer.h"

#include <QGeoPositionInfoSource>

namespace qv {

DeviceLocationService::DeviceLocationService(SourceFactory factory, int timeoutMs)
    : _factory(std::move(factory)), _timeoutMs(timeoutMs) {
    if (!_factory) {
        // Qt returns null when the platform has no positioning plugin; current() reports that as a
        // switched-off service.
        _factory = [] { return std::unique_ptr<QGeoPositionInfoSource>(QGeoPositionInfoSource::createDefaultSource(nullptr)); };
    }
}

QCoro::Task<GeoPoint> DeviceLocationService::current() {
    std::shared_ptr<QGeoPositionInfoSource> source;
    try {
        source = _factory();
    } catch (...) {
        // Whatever the factory throws is replaced, so callers have one exception type to handle.
        throw LocationUnavailable(LocationUnavailable::notNow());
    }
    // No positioning backend, or one that offers no method, is a switched-off location service.
    if (!source || source->supportedPositioningMethods() == QGeoPositionInfoSource::NoPositioningMethods) {
        throw LocationUnavailable(LocationUnavailable::serviceOff());
    }
    if (source->error() == QGeoPositionInfoSource::AccessError) {
        throw LocationUnavailable(LocationUnavailable::permissionDenied());
    }

    Completer<GeoPoint> done;
    source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    QObject::connect(source.get(), &QGeoPositionInfoSource::positionUpdated, source.get(),
                     [done](const QGeoPositionInfo& info) mutable {
                         const auto c = info.coordinate();
                         // An update without a valid coordinate fails the wait instead of
                         // returning a meaningless point.
                         if (!info.isValid() || !c.isValid()) {
                             done.fail(std::make_exception_ptr(LocationUnavailable(LocationUnavailable::notNow())));
                             return;
                         }
                         done.complete(GeoPoint{c.latitude(), c.longitude()});
                     });
    QObject::connect(source.get(), &QGeoPositionInfoSource::errorOccurred, source.get(),
                     [done](QGeoPositionInfoSource::Error error) mutable {
                         const QString message = error == QGeoPositionInfoSource::AccessError
                                                     ? LocationUnavailable::permissionDenied()
                                                     : error == QGeoPositionInfoSource::ClosedError
                                                           ? LocationUnavailable::serviceOff()
                                                           : LocationUnavailable::notNow();
                         done.fail(std::make_exception_ptr(LocationUnavailable(message)));
                     });
    // Requested only after both signals are connected, since an answer given at once would
    // otherwise be lost. A timeout arrives through errorOccurred and ends in the not-now message.
    source->requestUpdate(_timeoutMs);
    // The source lives until the answer arrived (the awaiting frame keeps it).
    co_return co_await done.wait();
}

}  // namespace qv
