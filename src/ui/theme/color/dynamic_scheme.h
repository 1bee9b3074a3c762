#pragma once

#include "ui/theme/color/hct.h"
#include "ui/theme/color/tonal_palette.h"

namespace qv::material {

// The palettes a colour scheme draws its roles from, for one seed and brightness.
class DynamicScheme {
public:
    // The fidelity variant: the primary palette keeps the seed's chroma, so the seed itself
    // becomes the primary container.
    static DynamicScheme fidelity(Argb seed, bool isDark);

    Hct source = Hct::fromArgb(0xff000000u);
    bool isDark = false;
    double contrastLevel = 0.0;
    TonalPalette primary;
    TonalPalette secondary;
    TonalPalette neutral;
    TonalPalette neutralVariant;
    TonalPalette error;
};

}  // namespace qv::material
