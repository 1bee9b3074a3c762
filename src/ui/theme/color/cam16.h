#pragma once

#include "ui/theme/color/color_math.h"

namespace qv::material {

// CAM16 appearance of an sRGB colour under the default viewing conditions: the hue and
// chroma that HCT uses.
class Cam16 {
public:
    static Cam16 fromArgb(Argb argb);

    double hue = 0;
    double chroma = 0;
    double j = 0;
};

}  // namespace qv::material
