/*
 * Defines the colour roles as rules that are evaluated later against a scheme. Each accessor
 * builds its role once through role(), giving it a palette, a base tone and, where needed, a
 * background, a contrast curve and a tone pair. Roles refer to one another through functions
 * rather than stored pointers, so building one does not build the others. allRoles runs the whole
 * set through getArgb for one scheme and returns the colours by name.
 */
#include "ui/theme/color/material_dynamic_colors.h"

#include <cmath>

namespace qv::material {

namespace {

using S = const DynamicScheme&;
using M = MaterialDynamicColors;
using Polarity = ToneDeltaPair::Polarity;

// Left at their defaults, background, curve and pair are empty, and getTone then returns the base
// tone unadjusted.
DynamicColor role(std::function<const TonalPalette&(S)> palette, std::function<double(S)> tone,
                  bool isBackground = false, std::function<const DynamicColor*(S)> background = {},
                  std::optional<ContrastCurve> curve = std::nullopt,
                  std::function<std::optional<ToneDeltaPair>(S)> pair = {}) {
    DynamicColor c;
    c.palette = std::move(palette);
    c.tone = std::move(tone);
    c.isBackground = isBackground;
    c.background = std::move(background);
    c.contrastCurve = curve;
    c.toneDeltaPair = std::move(pair);
    return c;
}

// These accessors return references into the scheme, so the tones solved through them stay in that
// scheme's own palette cache. Returning a copy would leave the caller with a dangling reference.
const TonalPalette& primaryP(S s) { return s.primary; }
const TonalPalette& secondaryP(S s) { return s.secondary; }
const TonalPalette& neutralP(S s) { return s.neutral; }
const TonalPalette& neutralVariantP(S s) { return s.neutralVariant; }
const TonalPalette& errorP(S s) { return s.error; }

std::function<double(S)> darkLight(double dark, double light) {
    // Captures by value because the returned function outlives this call.
    return [dark, light](S s) { return s.isDark ? dark : light; };
}
// The curves hold tones here, not contrast ratios. With {12, 12, 16, 20}, level 0.25 gives tone
// 14.
std::function<double(S)> darkLightCurve(ContrastCurve dark, ContrastCurve light) {
    return [dark, light](S s) { return s.isDark ? dark.get(s.contrastLevel) : light.get(s.contrastLevel); };
}
// Picks the surface hardest to contrast with: at level 0 surfaceBright is 24 in dark, above the
// container tones, and surfaceDim is 87 in light, below them. A foreground that passes here also
// passes on those containers.
const DynamicColor* highest(S s) { return s.isDark ? &M::surfaceBright() : &M::surfaceDim(); }

// The tone nearest `tone` (moving away from the middle) whose colour reaches `chroma`.
double findDesiredChromaByTone(double hue, double chroma, double tone, bool byDecreasingTone) {
    double answer = tone;
    Hct closest = Hct::from(hue, chroma, tone);
    if (closest.chroma() < chroma) {
        double chromaPeak = closest.chroma();
        // Steps one tone at a time until the chroma is reached, comes within 0.4 or starts to
        // fall. The result is the last tone tried, including a step on which chroma fell; a start
        // that already has the chroma is returned unchanged.
        while (closest.chroma() < chroma) {
            answer += byDecreasingTone ? -1.0 : 1.0;
            const Hct potential = Hct::from(hue, chroma, answer);
            // Chroma in gamut rises to a peak and then drops along the tone axis, so a fall means
            // further steps will not help.
            if (chromaPeak > potential.chroma()) break;
            if (std::abs(potential.chroma() - chroma) < 0.4) break;
            if (std::abs(potential.chroma() - chroma) < std::abs(closest.chroma() - chroma)) closest = potential;
            chromaPeak = std::max(chromaPeak, potential.chroma());
        }
    }
    return answer;
}

}  // namespace

const DynamicColor& M::highestSurface(S s) { return *highest(s); }

// The function-local static gives each role one address for the life of the program. getTone
// compares this with the pointers in a ToneDeltaPair, so a copy of a paired role would not be
// recognised as the nearer one.
const DynamicColor& M::surface() {
    static const auto c = role(neutralP, darkLight(6, 98), true);
    return c;
}
const DynamicColor& M::surfaceDim() {
    static const auto c = role(neutralP, [](S s) { return s.isDark ? 6 : ContrastCurve{87, 87, 80, 75}.get(s.contrastLevel); }, true);
    return c;
}
const DynamicColor& M::surfaceBright() {
    static const auto c = role(neutralP, [](S s) { return s.isDark ? ContrastCurve{24, 24, 29, 34}.get(s.contrastLevel) : 98; }, true);
    return c;
}
// In dark schemes this surface gets darker as contrast rises, from 4 to 0, while the other
// containers get lighter.
const DynamicColor& M::surfaceContainerLowest() {
    static const auto c = role(neutralP, [](S s) { return s.isDark ? ContrastCurve{4, 4, 2, 0}.get(s.contrastLevel) : 100; }, true);
    return c;
}
const DynamicColor& M::surfaceContainerLow() {
    static const auto c = role(neutralP, darkLightCurve({10, 10, 11, 12}, {96, 96, 96, 95}), true);
    return c;
}
const DynamicColor& M::surfaceContainer() {
    static const auto c = role(neutralP, darkLightCurve({12, 12, 16, 20}, {94, 94, 92, 90}), true);
    return c;
}
const DynamicColor& M::surfaceContainerHigh() {
    static const auto c = role(neutralP, darkLightCurve({17, 17, 21, 25}, {92, 92, 88, 85}), true);
    return c;
}
const DynamicColor& M::surfaceContainerHighest() {
    static const auto c = role(neutralP, darkLightCurve({22, 22, 26, 30}, {90, 90, 84, 80}), true);
    return c;
}
// 21 is the highest WCAG ratio, black on white. At level 1 the light surfaceDim is 75, where it
// cannot be met, so foregroundTone settles on 0.
const DynamicColor& M::onSurface() {
    static const auto c = role(neutralP, darkLight(90, 10), false, highest, ContrastCurve{4.5, 7, 11, 21});
    return c;
}
const DynamicColor& M::surfaceVariant() {
    static const auto c = role(neutralVariantP, darkLight(30, 90), true);
    return c;
}
const DynamicColor& M::onSurfaceVariant() {
    static const auto c = role(neutralVariantP, darkLight(80, 30), false, highest, ContrastCurve{3, 4.5, 7, 11});
    return c;
}
const DynamicColor& M::inverseSurface() {
    static const auto c = role(neutralP, darkLight(90, 20), true);
    return c;
}
// Measured against inverseSurface instead of the ordinary surfaces, as it is drawn on that role:
// 95 on 20 in light, 20 on 90 in dark.
const DynamicColor& M::inverseOnSurface() {
    static const auto c = role(neutralP, darkLight(20, 95), false, [](S) { return &M::inverseSurface(); },
                               ContrastCurve{4.5, 7, 11, 21});
    return c;
}
const DynamicColor& M::outline() {
    static const auto c = role(neutralVariantP, darkLight(60, 50), false, highest, ContrastCurve{1.5, 3, 4.5, 7});
    return c;
}
// A ratio of 1 is met by any tone, so at level 0 the base tones 30 and 80 stand. From there up to
// level 0.5 the demand climbs to 3.
const DynamicColor& M::outlineVariant() {
    static const auto c = role(neutralVariantP, darkLight(30, 80), false, highest, ContrastCurve{1, 1, 3, 4.5});
    return c;
}
// Has no background or curve, so the tone is 0 at every contrast level.
const DynamicColor& M::shadow() {
    static const auto c = role(neutralP, [](S) { return 0.0; });
    return c;
}
const DynamicColor& M::scrim() {
    static const auto c = role(neutralP, [](S) { return 0.0; });
    return c;
}
// Shares primary's base tones but has no background or pair, so it does not follow when contrast
// or the container moves primary.
const DynamicColor& M::surfaceTint() {
    static const auto c = role(primaryP, darkLight(80, 40), true);
    return c;
}

namespace {
// The container is roleA and so the nearer: it holds its tone while primary moves first. In a
// light scheme at level 0 with a seed of tone 35, primary starts at 40 and is pushed to 25.
std::optional<ToneDeltaPair> primaryPair(S) {
    return ToneDeltaPair{&M::primaryContainer(), &M::primary(), 10, Polarity::Nearer, false};
}
std::optional<ToneDeltaPair> secondaryPair(S) {
    return ToneDeltaPair{&M::secondaryContainer(), &M::secondary(), 10, Polarity::Nearer, false};
}
std::optional<ToneDeltaPair> errorPair(S) {
    return ToneDeltaPair{&M::errorContainer(), &M::error(), 10, Polarity::Nearer, false};
}
}  // namespace

// Names the same pair as primaryContainer. Both must return it, or the two would be adjusted
// separately and could end up less than 10 apart.
const DynamicColor& M::primary() {
    static const auto c = role(primaryP, darkLight(80, 40), true, highest, ContrastCurve{3, 4.5, 7, 7}, primaryPair);
    return c;
}
const DynamicColor& M::onPrimary() {
    static const auto c = role(primaryP, darkLight(20, 100), false, [](S) { return &M::primary(); },
                               ContrastCurve{4.5, 7, 11, 21});
    return c;
}
// The base tone is the same in light and dark, but getTone may still shift it: a seed of tone 55
// becomes 49 in light and 60 in dark.
const DynamicColor& M::primaryContainer() {
    // Fidelity: the container keeps the seed's own tone.
    static const auto c = role(primaryP, [](S s) { return s.source.tone(); }, true, highest,
                               ContrastCurve{1, 1, 3, 4.5}, primaryPair);
    return c;
}
const DynamicColor& M::onPrimaryContainer() {
    // Starts from the container's raw tone; getTone then checks the result against the container's
    // adjusted tone and corrects it if the ratio falls short.
    static const auto c = role(primaryP, [](S s) { return DynamicColor::foregroundTone(M::primaryContainer().tone(s), 4.5); },
                               false, [](S) { return &M::primaryContainer(); }, ContrastCurve{3, 4.5, 7, 11});
    return c;
}
// The tones are the reverse of primary's because inverseSurface is dark in a light scheme and
// light in a dark one.
const DynamicColor& M::inversePrimary() {
    static const auto c = role(primaryP, darkLight(40, 80), false, [](S) { return &M::inverseSurface(); },
                               ContrastCurve{3, 4.5, 7, 7});
    return c;
}
const DynamicColor& M::secondary() {
    static const auto c = role(secondaryP, darkLight(80, 40), true, highest, ContrastCurve{3, 4.5, 7, 7}, secondaryPair);
    return c;
}
const DynamicColor& M::onSecondary() {
    static const auto c = role(secondaryP, darkLight(20, 100), false, [](S) { return &M::secondary(); },
                               ContrastCurve{4.5, 7, 11, 21});
    return c;
}
const DynamicColor& M::secondaryContainer() {
    static const auto c = role(
        secondaryP,
        [](S s) {
            // Searches down from 90 in light and up from 30 in dark. The search is repeated
            // whenever this tone is read, which includes resolving secondary through their pair.
            return findDesiredChromaByTone(s.secondary.hue(), s.secondary.chroma(), s.isDark ? 30 : 90, !s.isDark);
        },
        true, highest, ContrastCurve{1, 1, 3, 4.5}, secondaryPair);
    return c;
}
const DynamicColor& M::onSecondaryContainer() {
    static const auto c = role(secondaryP, [](S s) { return DynamicColor::foregroundTone(M::secondaryContainer().tone(s), 4.5); },
                               false, [](S) { return &M::secondaryContainer(); }, ContrastCurve{3, 4.5, 7, 11});
    return c;
}
const DynamicColor& M::error() {
    static const auto c = role(errorP, darkLight(80, 40), true, highest, ContrastCurve{3, 4.5, 7, 7}, errorPair);
    return c;
}
const DynamicColor& M::onError() {
    static const auto c = role(errorP, darkLight(20, 100), false, [](S) { return &M::error(); }, ContrastCurve{4.5, 7, 11, 21});
    return c;
}
const DynamicColor& M::errorContainer() {
    static const auto c = role(errorP, darkLight(30, 90), true, highest, ContrastCurve{1, 1, 3, 4.5}, errorPair);
    return c;
}
const DynamicColor& M::onErrorContainer() {
    static const auto c = role(errorP, darkLight(90, 30), false, [](S) { return &M::errorContainer(); },
                               ContrastCurve{3, 4.5, 7, 11});
    return c;
}

// The names are the keys ColorScheme::fidelity looks up, so a renamed entry must be changed there
// as well.
std::map<QString, Argb> M::allRoles(S s) {
    const std::pair<const char*, const DynamicColor& (*)()> roles[] = {
        {"primary", &M::primary},
        {"onPrimary", &M::onPrimary},
        {"primaryContainer", &M::primaryContainer},
        {"onPrimaryContainer", &M::onPrimaryContainer},
        {"inversePrimary", &M::inversePrimary},
        {"secondary", &M::secondary},
        {"onSecondary", &M::onSecondary},
        {"secondaryContainer", &M::secondaryContainer},
        {"onSecondaryContainer", &M::onSecondaryContainer},
        {"error", &M::error},
        {"onError", &M::onError},
        {"errorContainer", &M::errorContainer},
        {"onErrorContainer", &M::onErrorContainer},
        {"surface", &M::surface},
        {"surfaceDim", &M::surfaceDim},
        {"surfaceBright", &M::surfaceBright},
        {"surfaceContainerLowest", &M::surfaceContainerLowest},
        {"surfaceContainerLow", &M::surfaceContainerLow},
        {"surfaceContainer", &M::surfaceContainer},
        {"surfaceContainerHigh", &M::surfaceContainerHigh},
        {"surfaceContainerHighest", &M::surfaceContainerHighest},
        {"onSurface", &M::onSurface},
        {"surfaceVariant", &M::surfaceVariant},
        {"onSurfaceVariant", &M::onSurfaceVariant},
        {"inverseSurface", &M::inverseSurface},
        {"inverseOnSurface", &M::inverseOnSurface},
        {"outline", &M::outline},
        {"outlineVariant", &M::outlineVariant},
        {"shadow", &M::shadow},
        {"scrim", &M::scrim},
        {"surfaceTint", &M::surfaceTint},
    };
    std::map<QString, Argb> out;
    // Calling the accessor builds the role on first use; getArgb then resolves it for this scheme.
    for (const auto& [name, get] : roles) out[QString::fromLatin1(name)] = get().getArgb(s);
    return out;
}

}  // namespace qv::material
