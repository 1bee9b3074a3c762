#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace qv {

// The restaurant's brand colour: the one fixed at build time, and how texts become colours.
class AppBrand {
public:
    // The build-time colour (CMake QUENVIRA_BRAND_COLOR); none unless a build sets one.
    static std::optional<QColor> color();
    // "#RRGGBB" or "RRGGBB" (either case, spaces around allowed) to an opaque colour; else none.
    static std::optional<QColor> parseColor(const std::optional<QString>& text);
    // The brand colour a "brand" setting gives: its "color" when it parses, else color().
    // Throws when the setting is not JSON, not an object, or its "color" is not text.
    static std::optional<QColor> fromSetting(const std::optional<QString>& settingJson);
};

}  // namespace qv
