#include "ui/theme/theme_controller.h"

#include "core/di/container.h"
#include "ui/theme/app_brand.h"
#include "ui/theme/brand_color_provider.h"
#include "ui/theme/theme_events.h"
#include "ui/theme/theme_style.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace qv {

namespace {
QuenviraTheme& inForce() {
    static QuenviraTheme theme = quenviraTheme(Brightness::Light, AppBrand::color());
    return theme;
}
}  // namespace

ThemeController::ThemeController(QObject* parent) : QObject(parent) {
    _brand = AppBrand::color();
    rebuild();
    apply();
}

ThemeController::~ThemeController() = default;

const QuenviraTheme& ThemeController::current() { return inForce(); }

QMetaObject::Connection ThemeController::onChange(QObject* context, std::function<void()> action) {
    return QObject::connect(&ThemeEvents::instance(), &ThemeEvents::changed, context, std::move(action));
}

void ThemeController::setBrand(const std::optional<QColor>& brand) {
    if (brand == _brand) return;
    _brand = brand;
    rebuild();
    apply();
}

void ThemeController::setBrightness(Brightness brightness) {
    if (brightness == _brightness) return;
    _brightness = brightness;
    apply();
}

void ThemeController::follow(Container& container) {
    container.watch(brandColorProvider, this, [this](const AsyncValue<std::optional<QColor>>& v) {
        if (v.isLoading() && !v.hasValue()) return;
        // After an error the last colour stays; with none at all the build-time colour applies.
        std::optional<QColor> colour = v.hasValue() ? *v.valueOrNull() : std::nullopt;
        if (!colour) colour = AppBrand::color();
        setBrand(colour);
    });
}

void ThemeController::rebuild() {
    _light = quenviraTheme(Brightness::Light, _brand);
    _dark = quenviraTheme(Brightness::Dark, _brand);
}

void ThemeController::apply() {
    inForce() = _brightness == Brightness::Dark ? _dark : _light;
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Fusion once per application: once a style sheet is in force the application's style
        // is a wrapper with an empty name, so the name cannot tell whether Fusion is under it,
        // and setting the style again would replace it and re-polish every widget.
        if (!app->property("qvFusionStyle").toBool()) {
            app->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
            app->setProperty("qvFusionStyle", true);
        }
        app->setPalette(ThemeStyle::palette(inForce()));
        app->setStyleSheet(ThemeStyle::styleSheet(inForce()));
    }
    emit ThemeEvents::instance().changed();
    emit themeChanged();
}

QLinearGradient QuenviraColors::header(const QWidget*) {
    const auto& theme = ThemeController::current();
    return theme.brandHeader ? theme.brandHeader->gradient : BrandHeader::standard().gradient;
}

}  // namespace qv
