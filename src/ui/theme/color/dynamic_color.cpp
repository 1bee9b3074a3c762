/*
 * Turns a colour role into a tone, then into ARGB, for one scheme. getArgb asks getTone for the
 * tone and the role's palette for the colour at it. getTone starts from the role's own tone and
 * moves it when ContrastCurve demands more contrast than the background gives, with foregroundTone
 * choosing the new side. Roles tied in a ToneDeltaPair are worked out together, and each returns
 * its own half. Backgrounds are resolved through getTone too, so a chain of backgrounds must end
 * and must not loop back.
 */
#include "ui/theme/color/dynamic_color.h"

#include "ui/theme/color/color_math.h"
#include "ui/theme/color/contrast.h"

#include <cmath>

namespace qv::material {

// Interpolates within the segment holding the level and stays flat beyond -1 and 1. With {3, 4.5,
// 7, 11}, level 0.25 is halfway from normal to medium, giving 5.75.
double ContrastCurve::get(double level) const {
    if (level <= -1.0) return low;
    if (level < 0.0) return ColorMath::lerp(low, normal, (level + 1) / 1);
    if (level < 0.5) return ColorMath::lerp(normal, medium, level / 0.5);
    if (level < 1.0) return ColorMath::lerp(medium, high, (level - 0.5) / 0.5);
    return high;
}

Argb DynamicColor::getArgb(const DynamicScheme& scheme) const { return palette(scheme).tone(getTone(scheme)); }

// Rounds before comparing, so 59.4 still prefers light and 59.5 does not.
bool DynamicColor::tonePrefersLightForeground(double tone) { return ColorMath::roundHalfUp(tone) < 60.0; }

double DynamicColor::foregroundTone(double bgTone, double ratio) {
    const double lighterTone = Contrast::lighterUnsafe(bgTone, ratio);
    const double darkerTone = Contrast::darkerUnsafe(bgTone, ratio);
    const double lighterRatio = Contrast::ratioOfTones(lighterTone, bgTone);
    const double darkerRatio = Contrast::ratioOfTones(darkerTone, bgTone);
    if (tonePrefersLightForeground(bgTone)) {
        // When both sides miss the ratio by nearly the same amount, the light side wins although
        // the dark one may score slightly higher.
        const bool negligible =
            std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligible ? lighterTone : darkerTone;
    }
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darkerTone : lighterTone;
}

double DynamicColor::getTone(const DynamicScheme& scheme) const {
    const bool decreasingContrast = scheme.contrastLevel < 0;
    const std::optional<ToneDeltaPair> pair = toneDeltaPair ? toneDeltaPair(scheme) : std::nullopt;
    if (pair) {
        using P = ToneDeltaPair::Polarity;
        // In a light scheme the lighter role is nearer the background, in a dark scheme the darker
        // one. Farther matches none of these cases, so roleB becomes the nearer.
        const bool aIsNearer = pair->polarity == P::Nearer || (pair->polarity == P::Lighter && !scheme.isDark) ||
                               (pair->polarity == P::Darker && scheme.isDark);
        const DynamicColor* nearer = aIsNearer ? pair->roleA : pair->roleB;
        const DynamicColor* farther = aIsNearer ? pair->roleB : pair->roleA;
        const bool amNearer = this == nearer;
        const double expansionDir = scheme.isDark ? 1 : -1;
        const double delta = pair->delta;
        // Reads the raw tones: getTone here would resolve the same pair again and recurse without
        // end.
        double nTone = nearer->tone(scheme);
        double fTone = farther->tone(scheme);
        const DynamicColor* bg = background ? background(scheme) : nullptr;
        if (bg && nearer->contrastCurve && farther->contrastCurve) {
            const double bgTone = bg->getTone(scheme);
            const double nContrast = nearer->contrastCurve->get(scheme.contrastLevel);
            const double fContrast = farther->contrastCurve->get(scheme.contrastLevel);
            if (Contrast::ratioOfTones(bgTone, nTone) < nContrast) nTone = foregroundTone(bgTone, nContrast);
            if (Contrast::ratioOfTones(bgTone, fTone) < fContrast) fTone = foregroundTone(bgTone, fContrast);
            // Below level 0 a raw tone may have more contrast than asked for, so both are derived
            // again from the target ratio.
            if (decreasingContrast) {
                nTone = foregroundTone(bgTone, nContrast);
                fTone = foregroundTone(bgTone, fContrast);
            }
        }
        // The farther role moves first, and the nearer one gives way only when the farther hits 0
        // or 100. In a light scheme with delta 10, a nearer tone of 5 puts the farther at 0, then
        // the nearer moves to 10.
        if ((fTone - nTone) * expansionDir < delta) {
            fTone = ColorMath::clamp(0, 100, nTone + delta * expansionDir);
            if ((fTone - nTone) * expansionDir < delta) nTone = ColorMath::clamp(0, 100, fTone - delta * expansionDir);
        }
        // Keeps both tones out of 50 to 59. A light nearer tone of 55 becomes 49, and with delta
        // 10 the farther goes to 39 or lower.
        if (50 <= nTone && nTone < 60) {
            if (expansionDir > 0) {
                nTone = 60;
                fTone = std::max(fTone, nTone + delta * expansionDir);
            } else {
                nTone = 49;
                fTone = std::min(fTone, nTone + delta * expansionDir);
            }
        } else if (50 <= fTone && fTone < 60) {
            if (pair->stayTogether) {
                if (expansionDir > 0) {
                    nTone = 60;
                    fTone = std::max(fTone, nTone + delta * expansionDir);
                } else {
                    nTone = 49;
                    fTone = std::min(fTone, nTone + delta * expansionDir);
                }
            } else {
                // Moves away from the nearer tone, so the gap can only grow.
                fTone = expansionDir > 0 ? 60 : 49;
            }
        }
        return amNearer ? nTone : fTone;
    }

    double answer = tone(scheme);
    const DynamicColor* bg = background ? background(scheme) : nullptr;
    if (!bg || !contrastCurve) return answer;
    const double bgTone = bg->getTone(scheme);
    const double desiredRatio = contrastCurve->get(scheme.contrastLevel);
    if (Contrast::ratioOfTones(bgTone, answer) < desiredRatio) answer = foregroundTone(bgTone, desiredRatio);
    if (decreasingContrast) answer = foregroundTone(bgTone, desiredRatio);
    // Prefers 49 and takes 60 when 49 would miss the desired ratio.
    if (isBackground && 50 <= answer && answer < 60) {
        answer = Contrast::ratioOfTones(49, bgTone) >= desiredRatio ? 49 : 60;
    }
    return answer;
}

}  // namespace qv::material
