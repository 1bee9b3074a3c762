/*
 * Checks that coordinates are usable: NaN and infinity fail, the limits themselves pass.
 */
#include "ui/map/map_marker.h"

#include <cmath>

namespace qv::ui {

bool MapMarker::isValid() const {
    return std::isfinite(latitude) && std::isfinite(longitude) && std::abs(latitude) <= 90.0 &&
           std::abs(longitude) <= 180.0;
}

}  // namespace qv::ui
