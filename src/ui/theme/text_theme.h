#pragma once

#include <QColor>
#include <QFont>

namespace qv {

enum class TextRole {
    DisplayLarge, DisplayMedium, DisplaySmall,
    HeadlineLarge, HeadlineMedium, HeadlineSmall,
    TitleLarge, TitleMedium, TitleSmall,
    BodyLarge, BodyMedium, BodySmall,
    LabelLarge, LabelMedium, LabelSmall,
};

// One text style of the type scale: size and line height in logical pixels, CSS-like weight
// (100..900), letter spacing in logical pixels.
struct TextStyle {
    qreal size = 14;
    qreal lineHeight = 20;
    int weight = 400;
    qreal letterSpacing = 0;
    QColor color;

    // `base` (family and the rest) with this style's size, weight and spacing.
    QFont font(const QFont& base = QFont()) const;
    TextStyle withWeight(int w) const {
        TextStyle s = *this;
        s.weight = w;
        return s;
    }
};

// The Material 3 type scale.
struct TextTheme {
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;

    // The 2021 Material type scale, every style in `color`.
    static TextTheme material2021(const QColor& color);

    const TextStyle& style(TextRole role) const;
    TextStyle& style(TextRole role);
};

}  // namespace qv
