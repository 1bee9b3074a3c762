/*
 * Carries a text and icon colour down the widget tree as a dynamic property on the container,
 * found again by walking up the parents.
 */
#include "ui/kit/content_color.h"

#include "ui/kit/icon_view.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QVariant>
#include <QWidget>

namespace qv::ui {

namespace {
constexpr const char* kProperty = "qvContentColor";
}

QColor ContentColor::of(const QWidget* widget) {
    // Starts at the parent, so a container's colour reaches its contents but not itself.
    for (const QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        const QVariant v = w->property(kProperty);
        if (v.isValid()) return v.value<QColor>();
    }
    return ThemeController::current().colors.onSurface;
}

void ContentColor::set(QWidget* container, const QColor& color) {
    container->setProperty(kProperty, color);
    for (auto* t : container->findChildren<Text*>()) t->refreshColor();
    for (auto* i : container->findChildren<IconView*>()) i->update();
}

}  // namespace qv::ui
