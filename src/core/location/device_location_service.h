#pragma once

#include "core/location/location_service.h"

#include <functional>
#include <memory>

class QGeoPositionInfoSource;

namespace qv {

// The position from Qt Positioning, asked afresh on every call (nothing is remembered, so a
// location service switched on meanwhile counts at the next call). Qt has no permission prompt
// of its own here: a platform that refuses access reports it as an access error.
class DeviceLocationService : public LocationService {
public:
    using SourceFactory = std::function<std::unique_ptr<QGeoPositionInfoSource>()>;

    // Qt's default position source unless another factory is given.
    explicit DeviceLocationService(SourceFactory factory = {}, int timeoutMs = defaultTimeoutMs);

    QCoro::Task<GeoPoint> current() override;

    static constexpr int defaultTimeoutMs = 15000;

private:
    SourceFactory _factory;
    int _timeoutMs;
};

}  // namespace qv
