/*
 * Supplies the data and lookups behind the type scale: a factory fills the fifteen styles in one
 * colour, a role picks one of them, and the chosen style turns itself into a QFont.
 */
#include "ui/theme/text_theme.h"

namespace qv {

// Only size, weight and spacing reach the font. QFont holds neither line height nor colour, so
// whoever draws the text must apply those two.
QFont TextStyle::font(const QFont& base) const {
    QFont f = base;
    // Pixel sizes are whole numbers in QFont, so 14.5 becomes 15.
    f.setPixelSize(qRound(size));
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

TextTheme TextTheme::material2021(const QColor& color) {
    // The values are positional and must follow the field order of TextStyle.
    const auto s = [&](qreal size, qreal height, int weight, qreal spacing) {
        return TextStyle{size, height, weight, spacing, color};
    };
    TextTheme t;
    t.displayLarge = s(57, 64, 400, -0.25);
    t.displayMedium = s(45, 52, 400, 0);
    t.displaySmall = s(36, 44, 400, 0);
    t.headlineLarge = s(32, 40, 400, 0);
    t.headlineMedium = s(28, 36, 400, 0);
    t.headlineSmall = s(24, 32, 400, 0);
    t.titleLarge = s(22, 28, 400, 0);
    t.titleMedium = s(16, 24, 500, 0.15);
    t.titleSmall = s(14, 20, 500, 0.1);
    t.bodyLarge = s(16, 24, 400, 0.5);
    t.bodyMedium = s(14, 20, 400, 0.25);
    t.bodySmall = s(12, 16, 400, 0.4);
    t.labelLarge = s(14, 20, 500, 0.1);
    t.labelMedium = s(12, 16, 500, 0.5);
    t.labelSmall = s(11, 16, 500, 0.5);
    return t;
}

// The cast keeps the switch in one place; the other overload modifies nothing itself.
const TextStyle& TextTheme::style(TextRole role) const { return const_cast<TextTheme*>(this)->style(role); }

TextStyle& TextTheme::style(TextRole role) {
    switch (role) {
        case TextRole::DisplayLarge: return displayLarge;
        case TextRole::DisplayMedium: return displayMedium;
        case TextRole::DisplaySmall: return displaySmall;
        case TextRole::HeadlineLarge: return headlineLarge;
        case TextRole::HeadlineMedium: return headlineMedium;
        case TextRole::HeadlineSmall: return headlineSmall;
        case TextRole::TitleLarge: return titleLarge;
        case TextRole::TitleMedium: return titleMedium;
        case TextRole::TitleSmall: return titleSmall;
        case TextRole::BodyLarge: return bodyLarge;
        case TextRole::BodyMedium: return bodyMedium;
        case TextRole::BodySmall: return bodySmall;
        case TextRole::LabelLarge: return labelLarge;
        case TextRole::LabelMedium: return labelMedium;
        case TextRole::LabelSmall: return labelSmall;
    }
    // Reached only by a value outside the enum. Without a default label, compilers can warn about
    // an unhandled role.
    return bodyMedium;
}

}  // namespace qv
