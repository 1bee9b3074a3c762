/*
 * Gives access to the colour roles as shared constant objects and to their colours for a given
 * scheme. An accessor returns a rule, not a colour: pass a DynamicScheme to its getTone or
 * getArgb, or call allRoles to resolve the full set at once. The references stay valid until
 * program exit and depend on no particular scheme, so one role serves light, dark and any contrast
 * level.
 */
#pragma once

#include "ui/theme/color/dynamic_color.h"

#include <QString>

#include <map>

namespace qv::material {

// The colour roles of a Material 3 scheme (the published 2021 definitions, as the fidelity
// variant uses them). Tertiary roles are left out: the theme fixes them.
class MaterialDynamicColors {
public:
    static const DynamicColor& primary();
    static const DynamicColor& onPrimary();
    static const DynamicColor& primaryContainer();
    static const DynamicColor& onPrimaryContainer();
    static const DynamicColor& inversePrimary();
    static const DynamicColor& secondary();
    static const DynamicColor& onSecondary();
    static const DynamicColor& secondaryContainer();
    static const DynamicColor& onSecondaryContainer();
    static const DynamicColor& error();
    static const DynamicColor& onError();
    static const DynamicColor& errorContainer();
    static const DynamicColor& onErrorContainer();
    static const DynamicColor& surface();
    static const DynamicColor& surfaceDim();
    static const DynamicColor& surfaceBright();
    static const DynamicColor& surfaceContainerLowest();
    static const DynamicColor& surfaceContainerLow();
    static const DynamicColor& surfaceContainer();
    static const DynamicColor& surfaceContainerHigh();
    static const DynamicColor& surfaceContainerHighest();
    static const DynamicColor& onSurface();
    static const DynamicColor& surfaceVariant();
    static const DynamicColor& onSurfaceVariant();
    static const DynamicColor& inverseSurface();
    static const DynamicColor& inverseOnSurface();
    static const DynamicColor& outline();
    static const DynamicColor& outlineVariant();
    static const DynamicColor& shadow();
    static const DynamicColor& scrim();
    static const DynamicColor& surfaceTint();

    // Every role above by its name ("primary", "onPrimaryContainer", ...).
    static std::map<QString, Argb> allRoles(const DynamicScheme& scheme);

private:
    // Surface that accents, outlines and text on surfaces are measured against: surfaceBright in
    // dark schemes, surfaceDim in light ones.
    static const DynamicColor& highestSurface(const DynamicScheme& s);
};

}  // namespace qv::material
