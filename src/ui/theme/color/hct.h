#pragma once

#include "ui/theme/color/color_math.h"

namespace qv::material {

// Hue, chroma and tone: CAM16 hue and chroma with L* as tone.
class Hct {
public:
    static Hct from(double hue, double chroma, double tone);
    static Hct fromArgb(Argb argb);

    double hue() const { return _hue; }
    double chroma() const { return _chroma; }
    double tone() const { return _tone; }
    Argb toArgb() const { return _argb; }

    static bool isYellow(double hue) { return hue >= 105 && hue < 125; }

private:
    explicit Hct(Argb argb);
    Argb _argb;
    double _hue, _chroma, _tone;
};

}  // namespace qv::material
