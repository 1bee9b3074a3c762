/*
 * Gives a pill a small, bold label and the theme's badge colours, which are set at construction
 * and again when the theme changes.
 */
#include "ui/kit/badge.h"

#include "ui/theme/theme_controller.h"

namespace qv::ui {

Badge::Badge(const QString& text, QWidget* parent) : Pill(text, parent) {
    setTextRole(TextRole::LabelSmall, 700);
    const auto& b = ThemeController::current().badge;
    setColors(b.background, b.text);
    ThemeController::onChange(this, [this] {
        const auto& badge = ThemeController::current().badge;
        setColors(badge.background, badge.text);
    });
}

}  // namespace qv::ui
