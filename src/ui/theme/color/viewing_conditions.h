#pragma once

#include "ui/theme/color/color_math.h"

namespace qv::material {

// CAM16 viewing conditions; the Material colour system uses only the default ones.
class ViewingConditions {
public:
    static const ViewingConditions& standard();

    double n, aw, nbb, ncb, c, nc;
    Vec3 rgbD;
    double fl, fLRoot, z;

private:
    static ViewingConditions make();
};

}  // namespace qv::material
