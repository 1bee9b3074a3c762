/*
 * Measures contrast between tones (L* values) and finds the tone that reaches a wanted ratio.
 * Tones become luminance Y, the ratio is solved there, and the result is turned back into a tone.
 * The plain searches return -1 when no tone fits, while the Unsafe variants replace that with the
 * extreme tone, which may miss the ratio.
 */
#include "ui/theme/color/contrast.h"

#include "ui/theme/color/color_math.h"

#include <cmath>

namespace qv::material {

double Contrast::ratioOfTones(double toneA, double toneB) {
    toneA = ColorMath::clamp(0.0, 100.0, toneA);
    toneB = ColorMath::clamp(0.0, 100.0, toneB);
    return ratioOfYs(ColorMath::yFromLstar(toneA), ColorMath::yFromLstar(toneB));
}

double Contrast::ratioOfYs(double y1, double y2) {
    const double lighterY = y1 > y2 ? y1 : y2;
    const double darkerY = lighterY == y2 ? y1 : y2;
    // White on black gives 105 / 5 = 21, the largest ratio; equal values give 1.
    return (lighterY + 5.0) / (darkerY + 5.0);
}

double Contrast::lighter(double tone, double ratio) {
    if (tone < 0.0 || tone > 100.0) return -1.0;
    const double darkY = ColorMath::yFromLstar(tone);
    // Solves the ratio formula for the lighter Y: tone 0 at ratio 4.5 needs Y 17.5, about tone
    // 49.3 with the margin added below.
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double realContrast = ratioOfYs(lightY, darkY);
    const double delta = std::abs(realContrast - ratio);
    if (realContrast < ratio && delta > 0.04) return -1;
    const double value = ColorMath::lstarFromY(lightY) + 0.4;
    // The 0.4 margin counts here: from tone 0, ratio 21 needs exactly 100, so 100.4 is refused.
    if (value < 0 || value > 100) return -1;
    return value;
}

double Contrast::darker(double tone, double ratio) {
    if (tone < 0.0 || tone > 100.0) return -1.0;
    const double lightY = ColorMath::yFromLstar(tone);
    const double darkY = (lightY + 5.0) / ratio - 5.0;
    const double realContrast = ratioOfYs(lightY, darkY);
    const double delta = std::abs(realContrast - ratio);
    if (realContrast < ratio && delta > 0.04) return -1;
    const double value = ColorMath::lstarFromY(darkY) - 0.4;
    if (value < 0 || value > 100) return -1;
    return value;
}

double Contrast::lighterUnsafe(double tone, double ratio) {
    const double safe = lighter(tone, ratio);
    return safe < 0.0 ? 100.0 : safe;
}

double Contrast::darkerUnsafe(double tone, double ratio) {
    const double safe = darker(tone, ratio);
    return safe < 0.0 ? 0.0 : safe;
}

}  // namespace qv::material
