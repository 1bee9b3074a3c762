#pragma once

#include "ui/theme/quenvira_theme.h"

#include <QPalette>
#include <QString>

namespace qv {

// The theme mapped onto Qt: a palette for the Fusion style and a style sheet for the standard
// widgets (buttons by variant, text fields, tabs, scroll bars, menus, tool tips). Both pure
// functions of the theme. Kit widgets that Qt style sheets cannot draw paint from the theme.
class ThemeStyle {
public:
    static QPalette palette(const QuenviraTheme& theme);
    static QString styleSheet(const QuenviraTheme& theme);
    // "#rrggbb", or "rgba(r, g, b, a)" for a translucent colour.
    static QString css(const QColor& color);
};

}  // namespace qv
