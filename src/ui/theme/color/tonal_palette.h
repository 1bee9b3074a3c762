#pragma once

#include "ui/theme/color/hct.h"

#include <map>

namespace qv::material {

// All tones of one hue and chroma.
class TonalPalette {
public:
    TonalPalette() = default;
    TonalPalette(double hue, double chroma) : _hue(hue), _chroma(chroma) {}

    double hue() const { return _hue; }
    double chroma() const { return _chroma; }
    Argb tone(double tone) const;

private:
    double _hue = 0;
    double _chroma = 0;
    mutable std::map<double, Argb> _cache;
};

}  // namespace qv::material
