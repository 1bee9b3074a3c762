#pragma once

#include <QColor>
#include <QString>

namespace qv {

enum class Brightness { Light, Dark };

// The colour roles the screens use, by name.
enum class ColorRole {
    Primary, OnPrimary, PrimaryContainer, OnPrimaryContainer, InversePrimary,
    Secondary, OnSecondary, SecondaryContainer, OnSecondaryContainer,
    Tertiary, OnTertiary, TertiaryContainer, OnTertiaryContainer,
    Error, OnError, ErrorContainer, OnErrorContainer,
    Surface, OnSurface, OnSurfaceVariant, SurfaceDim, SurfaceBright,
    SurfaceContainerLowest, SurfaceContainerLow, SurfaceContainer, SurfaceContainerHigh,
    SurfaceContainerHighest,
    Outline, OutlineVariant, Shadow, Scrim, InverseSurface, OnInverseSurface, SurfaceTint,
};

// A complete Material 3 colour scheme.
struct ColorScheme {
    Brightness brightness = Brightness::Light;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer, inversePrimary;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, onSurfaceVariant, surfaceDim, surfaceBright;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    QColor outline, outlineVariant, shadow, scrim, inverseSurface, onInverseSurface, surfaceTint;

    // The Material 3 scheme generated from `seed` with the fidelity variant. Tertiary roles are
    // not generated (the theme fixes them); they come out as the secondary ones.
    static ColorScheme fidelity(QColor seed, Brightness brightness);

    const QColor& role(ColorRole role) const;
    QColor& role(ColorRole role);
};

// "primary", "onSurfaceVariant", ... (for style sheet properties and tests).
QString colorRoleName(ColorRole role);

}  // namespace qv
