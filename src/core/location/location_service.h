#pragma once

#include "core/location/geo_point.h"
#include "core/location/location_unavailable.h"

#include <QCoroTask>

namespace qv {

// The device's current position. Fails only with LocationUnavailable.
class LocationService {
public:
    virtual ~LocationService() = default;
    virtual QCoro::Task<GeoPoint> current() = 0;
};

}  // namespace qv
