/*
 * Translates a theme into the two forms Qt's stock widgets understand, a palette and one style
 * sheet string. Theme colours enter the sheet through css(), after alpha() or blend() where a
 * state needs a tint. The sheet depends on the order of its rules: where two matching selectors
 * weigh the same, the later one wins, and properties it leaves out still come from the earlier
 * one.
 */
#include "ui/theme/theme_style.h"

namespace qv {

namespace {
// Replaces the colour's alpha instead of scaling it, so a colour that was already translucent
// loses its old value.
QColor alpha(QColor c, double a) {
    c.setAlphaF(static_cast<float>(a));
    return c;
}
// `over` laid on `base` at `amount` (a state layer).
QColor blend(const QColor& base, const QColor& over, double amount) {
    // Mixes channel by channel and ignores both alphas; the result is opaque. Black over white at
    // 0.08 gives 1 * 0.92 + 0 * 0.08 = 0.92 in each channel, a light grey.
    return QColor::fromRgbF(static_cast<float>(base.redF() * (1 - amount) + over.redF() * amount),
                            static_cast<float>(base.greenF() * (1 - amount) + over.greenF() * amount),
                            static_cast<float>(base.blueF() * (1 - amount) + over.blueF() * amount));
}
}  // namespace

QString ThemeStyle::css(const QColor& c) {
    // The short form has no room for alpha, so it serves fully opaque colours only.
    if (c.alpha() == 255) return c.name(QColor::HexRgb);
    // Alpha is written on the same 0..255 scale as the channels: an alpha of 0.2 comes out as 51.
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QPalette ThemeStyle::palette(const QuenviraTheme& t) {
    const ColorScheme& s = t.colors;
    QPalette p;
    // QPalette::All writes the active, inactive and disabled groups together.
    const auto all = [&](QPalette::ColorRole role, const QColor& c) { p.setColor(QPalette::All, role, c); };
    all(QPalette::Window, s.surface);
    all(QPalette::WindowText, s.onSurface);
    // Uses the text field's fill, so input areas painted from the palette match those painted by
    // the style sheet.
    all(QPalette::Base, t.textField.fill);
    all(QPalette::AlternateBase, s.surfaceContainer);
    all(QPalette::Text, s.onSurface);
    all(QPalette::Button, s.surfaceContainerLow);
    all(QPalette::ButtonText, s.onSurface);
    all(QPalette::BrightText, s.error);
    all(QPalette::Highlight, s.primary);
    all(QPalette::HighlightedText, s.onPrimary);
    all(QPalette::Link, s.primary);
    all(QPalette::LinkVisited, s.primary);
    all(QPalette::ToolTipBase, s.inverseSurface);
    all(QPalette::ToolTipText, s.onInverseSurface);
    all(QPalette::PlaceholderText, s.onSurfaceVariant);
    all(QPalette::Light, s.surfaceContainerLowest);
    all(QPalette::Midlight, s.surfaceContainerHigh);
    all(QPalette::Mid, s.outlineVariant);
    all(QPalette::Dark, s.outline);
    all(QPalette::Shadow, s.shadow);
    const QColor disabledText = alpha(s.onSurface, 0.38);
    // Has to follow the calls above: they also write the disabled group and would put the
    // full-strength text colours back.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, disabledText);
    }
    return p;
}

QString ThemeStyle::styleSheet(const QuenviraTheme& t) {
    const ColorScheme& s = t.colors;
    const QString radius = QString::number(t.buttons.radius);
    const QString minSize = QString::number(t.buttons.minSize);
    // Disabled parts are the surface's text colour made faint, 0.12 for fills and 0.38 for text.
    // The 0.38 matches palette(), so both routes dim text alike.
    const QColor disabledFill = alpha(s.onSurface, 0.12);
    const QColor disabledText = alpha(s.onSurface, 0.38);
    QString css;
    // Appends in call order, which makes the order of the calls below part of the result.
    const auto rule = [&](const QString& selector, const QString& body) { css += selector + " { " + body + " }\n"; };

    rule("QToolTip", QString("color: %1; background: %2; border: none; border-radius: 4px; padding: 4px 8px;")
                         .arg(ThemeStyle::css(s.onInverseSurface), ThemeStyle::css(s.inverseSurface)));

    // Buttons by variant (the kit's Button sets the "variant" property).
    const QString base = QString("border-radius: %1px; padding: 0 20px; min-height: 40px;").arg(radius);
    // The fallback for buttons without a known variant. The variants below also match this
    // selector, so they inherit the radius, and the side padding unless they set their own.
    rule("QPushButton", base + QString("color: %1; background: %2; border: 1px solid %3;")
                                   .arg(ThemeStyle::css(s.primary), ThemeStyle::css(s.surfaceContainerLow),
                                        ThemeStyle::css(s.outlineVariant)));
    // Raises the 40px minimum height of the base to the theme's button size. %3 appears twice and
    // one argument fills both places.
    rule("QPushButton[variant=\"filled\"]",
         QString("color: %1; background: %2; border: none; min-height: %3px; min-width: %3px;")
             .arg(ThemeStyle::css(s.onPrimary), ThemeStyle::css(s.primary), minSize));
    // Hover and pressed use an opaque mix of fill and text colour. A translucent colour here would
    // replace the fill and let the page show through.
    rule("QPushButton[variant=\"filled\"]:hover", "background: " + ThemeStyle::css(blend(s.primary, s.onPrimary, 0.08)) + ";");
    rule("QPushButton[variant=\"filled\"]:pressed", "background: " + ThemeStyle::css(blend(s.primary, s.onPrimary, 0.12)) + ";");
    rule("QPushButton[variant=\"tonal\"]", QString("color: %1; background: %2; border: none;")
                                               .arg(ThemeStyle::css(s.onSecondaryContainer),
                                                    ThemeStyle::css(s.secondaryContainer)));
    rule("QPushButton[variant=\"tonal\"]:hover",
         "background: " + ThemeStyle::css(blend(s.secondaryContainer, s.onSecondaryContainer, 0.08)) + ";");
    // A style sheet's minimum leaves the border out: the outlined box stands as tall as the filled one.
    rule("QPushButton[variant=\"outlined\"]",
         QString("color: %1; background: transparent; border: 1px solid %2; min-height: %3px; min-width: %3px;")
             .arg(ThemeStyle::css(s.primary), ThemeStyle::css(t.buttons.outlinedBorder), QString::number(t.buttons.minSize - 2)));
    // With no fill of its own, this variant takes a translucent tint, so the tint works on
    // whatever surface lies behind it.
    rule("QPushButton[variant=\"outlined\"]:hover", "background: " + ThemeStyle::css(alpha(s.primary, 0.08)) + ";");
    rule("QPushButton[variant=\"outlined\"]:pressed", "background: " + ThemeStyle::css(alpha(s.primary, 0.12)) + ";");
    rule("QPushButton[variant=\"text\"]",
         QString("color: %1; background: transparent; border: none; padding: 0 12px;").arg(ThemeStyle::css(s.primary)));
    rule("QPushButton[variant=\"text\"]:hover", "background: " + ThemeStyle::css(alpha(s.primary, 0.08)) + ";");
    // The order inside the body matters: "border: none" clears all four sides, then the bottom
    // edge is put back as a faint shadow line.
    rule("QPushButton[variant=\"elevated\"]", QString("color: %1; background: %2; border: none; border-bottom: 1px solid %3;")
                                                  .arg(ThemeStyle::css(s.primary), ThemeStyle::css(s.surfaceContainerLow),
                                                       ThemeStyle::css(alpha(s.shadow, 0.2))));
    rule("QPushButton[variant=\"elevated\"]:hover", "background: " + ThemeStyle::css(blend(s.surfaceContainerLow, s.primary, 0.08)) + ";");
    // One attribute and one state weigh the same in a selector, so this rule ties with the plain
    // variant rules and wins only because it comes after them.
    rule("QPushButton:disabled", QString("color: %1; background: %2; border-color: %2;")
                                     .arg(ThemeStyle::css(disabledText), ThemeStyle::css(disabledFill)));
    // Takes the grey fill away again for the two variants that have none when enabled. Attribute
    // plus state outweighs the general disabled rule.
    rule("QPushButton[variant=\"text\"]:disabled, QPushButton[variant=\"outlined\"]:disabled",
         QString("background: transparent; border-color: %1;").arg(ThemeStyle::css(disabledFill)));
    rule("QPushButton:focus", "outline: none;");

    // Icon buttons: round, a state layer on hover.
    rule("QToolButton", "border: none; border-radius: 20px; background: transparent; padding: 8px;");
    rule("QToolButton:hover", "background: " + ThemeStyle::css(alpha(s.onSurfaceVariant, 0.08)) + ";");
    rule("QToolButton:pressed", "background: " + ThemeStyle::css(alpha(s.onSurfaceVariant, 0.12)) + ";");

    // Text fields: filled with low, 14 corners, primary border of 2 when focused.
    const QString fieldRadius = QString::number(t.textField.radius);
    // Keep the 1px border and the 10px 12px padding in step with the focus rule below, which
    // trades one for the other.
    rule("QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QComboBox",
         QString("color: %1; background: %2; border: 1px solid %3; border-radius: %4px; padding: 10px 12px;"
                 " selection-background-color: %5; selection-color: %6;")
             .arg(ThemeStyle::css(s.onSurface), ThemeStyle::css(t.textField.fill), ThemeStyle::css(t.textField.border),
                  fieldRadius, ThemeStyle::css(s.primary), ThemeStyle::css(s.onPrimary)));
    // Padding shrinks by the pixel the border gains, so the text does not move on focus: 1 + 10 =
    // 2 + 9 vertically and 1 + 12 = 2 + 11 horizontally. This holds for a focused width of 2;
    // another width needs other padding.
    rule("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QComboBox:focus",
         QString("border: %1px solid %2; padding: 9px 11px;")
             .arg(t.textField.focusedWidth)
             .arg(ThemeStyle::css(t.textField.focusedBorder)));
    rule("QLineEdit:disabled", "color: " + ThemeStyle::css(disabledText) + ";");
    // Inside the kit's TextField the box is drawn by the field itself.
    rule("qv--ui--TextField QLineEdit",
         "background: transparent; border: none; padding: 0; border-radius: 0;");
    // Needed besides the rule above: the state in "QLineEdit:focus" outweighs a selector made of
    // two type names, so the general focus border would otherwise return inside the field. The
    // "--" in the name stands for "::".
    rule("qv--ui--TextField QLineEdit:focus", "border: none; padding: 0;");

    // Tabs of an app bar.
    rule("QTabBar", "background: transparent;");
    // The transparent bottom border reserves the 3px that the selected tab colours, so selecting a
    // tab does not shift its label.
    rule("QTabBar::tab", QString("color: %1; background: transparent; border: none; padding: 12px 20px;"
                                 " border-bottom: 3px solid transparent; min-width: 80px;")
                             .arg(ThemeStyle::css(s.onSurfaceVariant)));
    rule("QTabBar::tab:selected", QString("color: %1; border-bottom: 3px solid %1;").arg(ThemeStyle::css(s.primary)));
    rule("QTabBar::tab:hover", "background: " + ThemeStyle::css(alpha(s.onSurface, 0.06)) + ";");

    // Scroll areas keep the page colour; thin scroll bars.
    rule("QScrollArea", "background: transparent; border: none;");
    // The chain runs from scroll area to viewport to content widget. Only content with this object
    // name turns transparent; other content keeps its own background.
    rule("QScrollArea > QWidget > QWidget#qvScrollContent", "background: transparent;");
    rule("QScrollBar:vertical", "background: transparent; width: 10px; margin: 2px;");
    rule("QScrollBar:horizontal", "background: transparent; height: 10px; margin: 2px;");
    // One rule serves both directions. The 32px minimums keep the handle large enough to grab when
    // the content is very long.
    rule("QScrollBar::handle", QString("background: %1; border-radius: 3px; min-height: 32px; min-width: 32px;")
                                   .arg(ThemeStyle::css(alpha(s.onSurfaceVariant, 0.4))));
    // Zero size removes the arrow buttons at the ends of the bar.
    rule("QScrollBar::add-line, QScrollBar::sub-line", "width: 0; height: 0;");
    rule("QScrollBar::add-page, QScrollBar::sub-page", "background: transparent;");

    // Menus (options menus of app bars).
    rule("QMenu", QString("color: %1; background: %2; border: 1px solid %3; border-radius: 8px; padding: 6px 0;")
                      .arg(ThemeStyle::css(s.onSurface), ThemeStyle::css(s.surfaceContainer),
                           ThemeStyle::css(s.outlineVariant)));
    rule("QMenu::item", "padding: 10px 24px 10px 16px;");
    // Qt reports the item under the mouse or keyboard cursor as selected, so this is also the
    // hover look.
    rule("QMenu::item:selected", "background: " + ThemeStyle::css(alpha(s.onSurface, 0.08)) + ";");
    rule("QMenu::icon", "padding-left: 12px;");

    rule("QCheckBox, QRadioButton", "color: " + ThemeStyle::css(s.onSurface) + "; spacing: 10px;");
    return css;
}

}  // namespace qv
