/*
 * Builds the application's ColorScheme from the generated Material roles and gives access to its
 * colours by ColorRole. The kRoles table ties an enum value to its name and its struct member, and
 * the generator, both role() overloads and colorRoleName all work from it. fidelity creates a
 * DynamicScheme from the seed, resolves its roles into a map by name, and copies them into the
 * members row by row.
 */
#include "ui/theme/color_scheme.h"

#include "ui/theme/color/dynamic_scheme.h"
#include "ui/theme/color/material_dynamic_colors.h"

namespace qv {

namespace {
// The member pointer lets one loop or lookup reach a colour field in whichever ColorScheme it is
// applied to.
struct RoleInfo {
    ColorRole role;
    const char* name;
    QColor ColorScheme::*member;
};

// Every ColorRole value needs a row here. The names serve both as the public role names and as
// keys into the map from allRoles.
constexpr RoleInfo kRoles[] = {
    {ColorRole::Primary, "primary", &ColorScheme::primary},
    {ColorRole::OnPrimary, "onPrimary", &ColorScheme::onPrimary},
    {ColorRole::PrimaryContainer, "primaryContainer", &ColorScheme::primaryContainer},
    {ColorRole::OnPrimaryContainer, "onPrimaryContainer", &ColorScheme::onPrimaryContainer},
    {ColorRole::InversePrimary, "inversePrimary", &ColorScheme::inversePrimary},
    {ColorRole::Secondary, "secondary", &ColorScheme::secondary},
    {ColorRole::OnSecondary, "onSecondary", &ColorScheme::onSecondary},
    {ColorRole::SecondaryContainer, "secondaryContainer", &ColorScheme::secondaryContainer},
    {ColorRole::OnSecondaryContainer, "onSecondaryContainer", &ColorScheme::onSecondaryContainer},
    {ColorRole::Tertiary, "tertiary", &ColorScheme::tertiary},
    {ColorRole::OnTertiary, "onTertiary", &ColorScheme::onTertiary},
    {ColorRole::TertiaryContainer, "tertiaryContainer", &ColorScheme::tertiaryContainer},
    {ColorRole::OnTertiaryContainer, "onTertiaryContainer", &ColorScheme::onTertiaryContainer},
    {ColorRole::Error, "error", &ColorScheme::error},
    {ColorRole::OnError, "onError", &ColorScheme::onError},
    {ColorRole::ErrorContainer, "errorContainer", &ColorScheme::errorContainer},
    {ColorRole::OnErrorContainer, "onErrorContainer", &ColorScheme::onErrorContainer},
    {ColorRole::Surface, "surface", &ColorScheme::surface},
    {ColorRole::OnSurface, "onSurface", &ColorScheme::onSurface},
    {ColorRole::OnSurfaceVariant, "onSurfaceVariant", &ColorScheme::onSurfaceVariant},
    {ColorRole::SurfaceDim, "surfaceDim", &ColorScheme::surfaceDim},
    {ColorRole::SurfaceBright, "surfaceBright", &ColorScheme::surfaceBright},
    {ColorRole::SurfaceContainerLowest, "surfaceContainerLowest", &ColorScheme::surfaceContainerLowest},
    {ColorRole::SurfaceContainerLow, "surfaceContainerLow", &ColorScheme::surfaceContainerLow},
    {ColorRole::SurfaceContainer, "surfaceContainer", &ColorScheme::surfaceContainer},
    {ColorRole::SurfaceContainerHigh, "surfaceContainerHigh", &ColorScheme::surfaceContainerHigh},
    {ColorRole::SurfaceContainerHighest, "surfaceContainerHighest", &ColorScheme::surfaceContainerHighest},
    {ColorRole::Outline, "outline", &ColorScheme::outline},
    {ColorRole::OutlineVariant, "outlineVariant", &ColorScheme::outlineVariant},
    {ColorRole::Shadow, "shadow", &ColorScheme::shadow},
    {ColorRole::Scrim, "scrim", &ColorScheme::scrim},
    {ColorRole::InverseSurface, "inverseSurface", &ColorScheme::inverseSurface},
    {ColorRole::OnInverseSurface, "onInverseSurface", &ColorScheme::onInverseSurface},
    {ColorRole::SurfaceTint, "surfaceTint", &ColorScheme::surfaceTint},
};

const RoleInfo& info(ColorRole role) {
    for (const auto& r : kRoles) {
        if (r.role == role) return r;
    }
    // A value without a row falls back to primary, so reading, writing and naming it would all act
    // on primary.
    return kRoles[0];
}
}  // namespace

ColorScheme ColorScheme::fidelity(QColor seed, Brightness brightness) {
    const auto scheme = material::DynamicScheme::fidelity(seed.rgba(), brightness == Brightness::Dark);
    const auto roles = material::MaterialDynamicColors::allRoles(scheme);
    ColorScheme s;
    s.brightness = brightness;
    for (const auto& r : kRoles) {
        QString name = QString::fromLatin1(r.name);
        // The generator uses the other word order for this role.
        if (name == "onInverseSurface") name = "inverseOnSurface";
        // Tertiary names are redirected to the secondary ones before the lookup, so
        // onTertiaryContainer reads onSecondaryContainer. The lengths 8 and 10 cover just the
        // prefix, which keeps the Container ending.
        if (name.startsWith("tertiary")) name.replace(0, 8, "secondary");
        if (name.startsWith("onTertiary")) name.replace(0, 10, "onSecondary");
        auto it = roles.find(name);
        // A name not in the map leaves its member a default, invalid QColor.
        if (it != roles.end()) s.*(r.member) = QColor::fromRgba(it->second);
    }
    return s;
}

// Returns a reference into this scheme, valid only as long as the scheme lives.
const QColor& ColorScheme::role(ColorRole role) const { return this->*(info(role).member); }
QColor& ColorScheme::role(ColorRole role) { return this->*(info(role).member); }

QString colorRoleName(ColorRole role) { return QString::fromLatin1(info(role).name); }

}  // namespace qv
