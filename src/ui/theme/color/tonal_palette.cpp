/*
 * Solves a tone on first request and keeps it in _cache under the exact double. The const call
 * writes to that map, so threads sharing a palette need their own locking.
 */
#include "ui/theme/color/tonal_palette.h"

namespace qv::material {

Argb TonalPalette::tone(double tone) const {
    auto it = _cache.find(tone);
    if (it != _cache.end()) return it->second;
    Argb argb;
    if (tone == 99 && Hct::isYellow(_hue)) {
        // Yellows at tone 99 come out greenish; the average of 98 and 100 looks right.
        const Argb a = this->tone(98), b = this->tone(100);
        // Averages one channel, rounding halves up: 200 and 255 give 228.
        const auto avg = [](int x, int y) { return static_cast<int>(ColorMath::roundHalfUp((x + y) / 2.0)); };
        argb = ColorMath::argbFromRgb(avg(ColorMath::red(a), ColorMath::red(b)),
                                      avg(ColorMath::green(a), ColorMath::green(b)),
                                      avg(ColorMath::blue(a), ColorMath::blue(b)));
    } else {
        argb = Hct::from(_hue, _chroma, tone).toArgb();
    }
    _cache.emplace(tone, argb);
    return argb;
}

}  // namespace qv::material
