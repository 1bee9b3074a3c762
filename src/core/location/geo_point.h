#pragma once

namespace qv {

// A position in degrees.
struct GeoPoint {
    double latitude = 0.0;
    double longitude = 0.0;

    bool operator==(const GeoPoint&) const = default;
};

}  // namespace qv
