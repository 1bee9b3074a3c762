/*
 * Assembles the complete theme for a brightness and an optional brand colour. Colours are layered:
 * a scheme generated from kSeed, then the fixed roles, then four primary roles from the brand.
 * Text styles and component colours are derived from the finished scheme, so colour changes belong
 * before that point. Later edits to the local scheme would not reach t.colors, which is already
 * copied.
 */
#include "ui/theme/quenvira_theme.h"

#include <cmath>

namespace qv {

namespace {
const QColor kSeed(0x9F, 0x1D, 0x35);

// fromRgb ignores the alpha bits and gives an opaque colour, so plain 0xRRGGBB values are enough.
QColor hex(QRgb rgb) { return QColor::fromRgb(rgb); }

// Roles the brand never changes, per brightness.
void applyFixedRoles(ColorScheme& s, bool dark) {
    // Arguments are the light value, then the dark one. Roles not set below, such as the error and
    // inverse ones, keep their generated colours.
    const auto set = [&](QColor ColorScheme::*role, QRgb light, QRgb darkValue) {
        s.*role = hex(dark ? darkValue : light);
    };
    set(&ColorScheme::primary, 0x9F1D35, 0xE8647A);
    set(&ColorScheme::onPrimary, 0xFFFFFF, 0x17120F);
    set(&ColorScheme::primaryContainer, 0xFBE3E7, 0x4A0E1C);
    set(&ColorScheme::onPrimaryContainer, 0x6E1024, 0xFFD9DF);
    set(&ColorScheme::secondary, 0x8A5A0E, 0xE8A33D);
    set(&ColorScheme::onSecondary, 0xFFFFFF, 0x17120F);
    set(&ColorScheme::secondaryContainer, 0xFCEBCF, 0x4D3410);
    set(&ColorScheme::onSecondaryContainer, 0x5C3B06, 0xFFDDB0);
    set(&ColorScheme::tertiary, 0x2F7A55, 0x7CC8A0);
    set(&ColorScheme::onTertiary, 0xFFFFFF, 0x17120F);
    set(&ColorScheme::tertiaryContainer, 0xD8F0E2, 0x123D2A);
    set(&ColorScheme::onTertiaryContainer, 0x0E3A26, 0xB9EBCF);
    set(&ColorScheme::surface, 0xFBF7F2, 0x17120F);
    set(&ColorScheme::onSurface, 0x2A211D, 0xF2EAE3);
    set(&ColorScheme::onSurfaceVariant, 0x6B5D55, 0xCDBFB5);
    set(&ColorScheme::surfaceContainerLowest, 0xFFFFFF, 0x110D0B);
    set(&ColorScheme::surfaceContainerLow, 0xFFFFFF, 0x231C18);
    set(&ColorScheme::surfaceContainer, 0xF3ECE3, 0x2A221D);
    set(&ColorScheme::surfaceContainerHigh, 0xEDE4D9, 0x332924);
    set(&ColorScheme::surfaceContainerHighest, 0xE6DCCF, 0x3D312B);
    set(&ColorScheme::outline, 0xB5A397, 0x8F7F75);
    set(&ColorScheme::outlineVariant, 0xE3D6CA, 0x4A3D36);
}

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}
}  // namespace

// WCAG relative luminance, from 0 for black to 1 for white; alpha plays no part.
double QuenviraTheme::relativeLuminance(const QColor& color) {
    const auto channel = [](int v) {
        const double c = v / 255.0;
        // Undoes the sRGB transfer curve: a channel of 10 falls in the linear part, 11 already in
        // the power part.
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor c = color.toRgb();
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

QuenviraTheme quenviraTheme(Brightness brightness, const std::optional<QColor>& brand) {
    const bool dark = brightness == Brightness::Dark;
    ColorScheme s = ColorScheme::fidelity(kSeed, brightness);
    applyFixedRoles(s, dark);
    // Must follow applyFixedRoles, which writes the same four roles and would overwrite the brand.
    if (brand) {
        const ColorScheme b = ColorScheme::fidelity(*brand, brightness);
        if (dark) {
            s.primary = b.primary;
            s.onPrimary = b.onPrimary;
        } else {
            // Light mode shows the brand colour itself, made opaque, where dark mode takes the
            // generated tone.
            s.primary = brand->toRgb();
            s.primary.setAlpha(255);
            // Grey 180 has a luminance of about 0.456 and gets black text; grey 178, at about
            // 0.445, gets white.
            s.onPrimary = QuenviraTheme::relativeLuminance(*brand) > 0.45 ? QColor(Qt::black) : QColor(Qt::white);
        }
        s.primaryContainer = b.primaryContainer;
        s.onPrimaryContainer = b.onPrimaryContainer;
    }

    QuenviraTheme t;
    t.brightness = brightness;
    t.colors = s;
    t.text = TextTheme::material2021(s.onSurface);
    // These changes come before the component styles, which start from titleLarge and labelLarge
    // and would otherwise miss them.
    t.text.headlineLarge.weight = 800;
    t.text.headlineLarge.letterSpacing = -0.8;
    t.text.headlineMedium.weight = 800;
    t.text.headlineMedium.letterSpacing = -0.5;
    t.text.headlineSmall.weight = 800;
    t.text.headlineSmall.letterSpacing = -0.3;
    t.text.titleLarge.weight = 700;
    t.text.titleMedium.weight = 600;
    t.text.labelLarge.weight = 700;
    t.text.labelLarge.letterSpacing = 0.1;
    if (brand) t.brandHeader = BrandHeader::from(*brand);

    // Refers into s, so changing surfaceContainerLow further down would alter the components
    // assigned after it.
    const QColor& low = s.surfaceContainerLow;
    t.appBar.background = s.surface;
    t.appBar.foreground = s.onSurface;
    t.appBar.title = t.text.titleLarge;
    t.appBar.title.weight = 800;
    t.appBar.title.letterSpacing = -0.2;
    t.appBar.title.color = s.onSurface;

    t.card.color = low;
    // Black at alpha 34 of 255, about 13 percent.
    t.card.shadow = QColor(0, 0, 0, 0x22);
    t.card.border = withAlpha(s.outlineVariant, 0.7);

    t.chip.background = low;
    // Follows primary, so a brand recolours selected chips, the fab and the focused field border
    // together.
    t.chip.selectedBackground = s.primary;
    t.chip.border = s.outlineVariant;
    t.chip.label = s.onSurface;
    t.chip.selectedLabel = s.onPrimary;
    t.chip.labelStyle = t.text.labelLarge.withWeight(600);
    t.chip.labelStyle.color = s.onSurface;
    t.chip.selectedLabelStyle = t.text.labelLarge.withWeight(700);
    t.chip.selectedLabelStyle.color = s.onPrimary;

    t.buttons.filledText = t.text.labelLarge.withWeight(700);
    t.buttons.filledText.size = 15;
    t.buttons.outlinedBorder = s.outline;

    t.fab.background = s.primary;
    t.fab.foreground = s.onPrimary;

    t.navigation.background = low;
    t.navigation.indicator = s.primaryContainer;
    t.navigation.label = t.text.labelMedium.withWeight(600);
    t.navigation.label.color = s.onSurface;

    t.textField.fill = low;
    t.textField.border = s.outlineVariant;
    t.textField.focusedBorder = s.primary;

    t.searchBar.background = low;
    t.searchBar.border = s.outlineVariant;

    t.dialog.background = low;
    t.bottomSheet.background = low;

    // Inverted against the theme, light on dark and dark on light, with fixed values that a brand
    // does not change.
    t.messageBar.background = dark ? hex(0xF2EAE3) : hex(0x231C18);
    t.messageBar.text = dark ? hex(0x17120F) : QColor(Qt::white);
    t.messageBar.textStyle = t.text.bodyMedium.withWeight(500);
    // Reads messageBar.text, so it has to come after that is set.
    t.messageBar.textStyle.color = t.messageBar.text;

    t.divider.color = s.outlineVariant;

    // The same amber and dark text serve both brightness modes.
    t.badge.background = hex(0xE8A33D);
    t.badge.text = hex(0x17120F);
    return t;
}

}  // namespace qv
