#pragma once

#include "ui/theme/brand_header.h"
#include "ui/theme/color_scheme.h"
#include "ui/theme/text_theme.h"

#include <optional>

namespace qv {

// Everything a screen takes its look from: colours, type scale, component styles and the
// brand header extension. Built by quenviraTheme; mapped onto Qt by the style sheet and palette
// functions and by the kit widgets, which paint from it.
struct QuenviraTheme {
    Brightness brightness = Brightness::Light;
    ColorScheme colors;
    TextTheme text;
    std::optional<BrandHeader> brandHeader;  // only with a brand colour

    struct AppBar {
        QColor background, foreground;
        qreal scrolledElevation = 0.5;
        TextStyle title;
    } appBar;
    struct Card {
        QColor color, shadow, border;
        qreal radius = 20;
    } card;
    struct Chip {
        QColor background, selectedBackground, border, label, selectedLabel;
        TextStyle labelStyle, selectedLabelStyle;
    } chip;
    struct Buttons {
        qreal radius = 14;
        int minSize = 48;
        TextStyle filledText;
        QColor outlinedBorder;
    } buttons;
    struct Fab {
        QColor background, foreground;
        qreal radius = 18;
    } fab;
    struct Navigation {
        QColor background, indicator;
        TextStyle label;
    } navigation;
    struct TextField {
        QColor fill, border, focusedBorder;
        qreal radius = 14;
        int focusedWidth = 2;
    } textField;
    struct SearchBar {
        QColor background, border;
    } searchBar;
    struct Dialog {
        QColor background;
        qreal radius = 24;
    } dialog;
    struct BottomSheet {
        QColor background;
        qreal radius = 28;  // top corners only
    } bottomSheet;
    struct MessageBar {
        QColor background, text;
        qreal radius = 14;
        TextStyle textStyle;
    } messageBar;
    struct Divider {
        QColor color;
        int space = 1;
    } divider;
    qreal listTileRadius = 14;
    struct Badge {
        QColor background, text;
    } badge;

    // WCAG 2 relative luminance of an sRGB colour (0 for black, 1 for white).
    static double relativeLuminance(const QColor& color);
};

// The theme for a brightness and an optional brand colour.
QuenviraTheme quenviraTheme(Brightness brightness, const std::optional<QColor>& brand);

}  // namespace qv
