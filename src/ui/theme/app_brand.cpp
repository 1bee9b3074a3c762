/*
 * Reads a colour from a setting's JSON and falls back to the compiled-in one when the setting or
 * its colour gives none; both texts go through the same parser.
 */
#include "ui/theme/app_brand.h"

#include "core/util/json.h"

#include <QRegularExpression>

#ifndef QUENVIRA_BRAND_COLOR
#define QUENVIRA_BRAND_COLOR ""
#endif

namespace qv {

std::optional<QColor> AppBrand::color() {
    // Parsed once, on the first call, then shared by later calls.
    static const std::optional<QColor> fixed = parseColor(QString::fromUtf8(QUENVIRA_BRAND_COLOR));
    return fixed;
}

std::optional<QColor> AppBrand::parseColor(const std::optional<QString>& text) {
    static const QRegularExpression pattern(QStringLiteral("^#?([0-9a-fA-F]{6})$"));
    const auto match = pattern.match(text.value_or(QString()).trimmed());
    if (!match.hasMatch()) return std::nullopt;
    // The pattern admits exactly six hex digits, so the conversion can't fail; 9F1D35 becomes
    // FF9F1D35, fully opaque.
    const QRgb argb = (QStringLiteral("FF") + match.captured(1)).toUInt(nullptr, 16);
    return QColor::fromRgba(argb);
}

std::optional<QColor> AppBrand::fromSetting(const std::optional<QString>& settingJson) {
    if (!settingJson) return color();
    const Json j = parseJson(*settingJson);
    if (!j.is_object()) throw JsonTypeError("brand: not a JSON object");
    if (auto parsed = parseColor(json::optString(j, "color"))) return parsed;
    return color();
}

}  // namespace qv
