/*
 * Derives the five palettes from one seed; contrastLevel keeps its default of 0.
 */
#include "ui/theme/color/dynamic_scheme.h"

#include <algorithm>

namespace qv::material {

DynamicScheme DynamicScheme::fidelity(Argb seed, bool isDark) {
    DynamicScheme s;
    s.source = Hct::fromArgb(seed);
    s.isDark = isDark;
    const double hue = s.source.hue();
    const double chroma = s.source.chroma();
    s.primary = TonalPalette(hue, chroma);
    // Takes off 32 above chroma 64, half below: 80 gives 48, 48 gives 24.
    s.secondary = TonalPalette(hue, std::max(chroma - 32.0, chroma * 0.5));
    s.neutral = TonalPalette(hue, chroma / 8.0);
    s.neutralVariant = TonalPalette(hue, chroma / 8.0 + 4.0);
    s.error = TonalPalette(25.0, 84.0);
    return s;
}

}  // namespace qv::material
