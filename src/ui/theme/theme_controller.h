#pragma once

#include "ui/theme/quenvira_theme.h"

#include <QObject>

#include <functional>
#include <optional>

namespace qv {

class Container;

// Holds the light and dark themes of the current brand colour and applies the one in force to
// the application: Fusion style, palette and style sheet. Kit widgets paint from current() and
// refresh on onChange(). One controller per application (the root view's).
class ThemeController : public QObject {
    Q_OBJECT
public:
    explicit ThemeController(QObject* parent = nullptr);
    ~ThemeController() override;

    // The theme in force; the light seed theme while no controller has applied one.
    static const QuenviraTheme& current();
    // Calls `action` (in `context`) after every change of the theme in force.
    static QMetaObject::Connection onChange(QObject* context, std::function<void()> action);

    void setBrand(const std::optional<QColor>& brand);
    void setBrightness(Brightness brightness);
    std::optional<QColor> brand() const { return _brand; }
    Brightness brightness() const { return _brightness; }
    const QuenviraTheme& light() const { return _light; }
    const QuenviraTheme& dark() const { return _dark; }

    // Follows brandColorProvider: each new colour rebuilds both themes and re-themes every screen.
    void follow(Container& container);

signals:
    void themeChanged();

private:
    void rebuild();
    void apply();

    std::optional<QColor> _brand;
    Brightness _brightness = Brightness::Light;
    QuenviraTheme _light;
    QuenviraTheme _dark;
};

// Theme lookups for screens.
class QuenviraColors {
public:
    // The header gradient of the theme in force where `widget` is drawn: the brand header, or
    // the standard one without a brand colour.
    static QLinearGradient header(const QWidget* widget);
};

}  // namespace qv
