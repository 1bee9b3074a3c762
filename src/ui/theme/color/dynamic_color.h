#pragma once

#include "ui/theme/color/dynamic_scheme.h"

#include <functional>
#include <optional>

namespace qv::material {

class DynamicColor;

// Minimum contrast of a role against its background, by contrast level (-1, 0, 0.5, 1).
struct ContrastCurve {
    double low, normal, medium, high;
    double get(double contrastLevel) const;
};

// Two roles whose tones must stay `delta` apart (a container and its colour).
struct ToneDeltaPair {
    enum class Polarity { Nearer, Farther, Lighter, Darker };
    const DynamicColor* roleA;
    const DynamicColor* roleB;
    double delta;
    Polarity polarity;
    bool stayTogether;
};

// One colour role: a palette and a tone, adjusted for contrast against its background.
class DynamicColor {
public:
    std::function<const TonalPalette&(const DynamicScheme&)> palette;
    std::function<double(const DynamicScheme&)> tone;
    bool isBackground = false;
    std::function<const DynamicColor*(const DynamicScheme&)> background;
    std::optional<ContrastCurve> contrastCurve;
    std::function<std::optional<ToneDeltaPair>(const DynamicScheme&)> toneDeltaPair;

    double getTone(const DynamicScheme& scheme) const;
    Argb getArgb(const DynamicScheme& scheme) const;

    // The tone with `ratio` against `bgTone`, lighter or darker as suits the background.
    static double foregroundTone(double bgTone, double ratio);
    static bool tonePrefersLightForeground(double tone);
};

}  // namespace qv::material
