#pragma once

#include "core/printing/mono_bitmap.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace qv::db {
class SettingsStore;
}

namespace qv {

// The branch's logo and receipt message for one paper width.
struct ReceiptBrand {
    std::optional<MonoBitmap> logo;
    std::optional<QString> message;  // trimmed, never blank
    int paperWidthMm = 80;

    // Reads "brand" and the logo setting for this paper width ("print_logo_58" below 80 mm,
    // "print_logo_80" from 80 mm). Errors of the "brand" value reach the caller.
    static QCoro::Task<ReceiptBrand> load(const db::SettingsStore& settings, int paperWidthMm);

    // From the stored texts: the "brand" JSON object and the base64 PNG logo for this paper width.
    // A "brand" that is not a JSON object, or whose "receipt_message" is neither text nor null,
    // throws JsonTypeError. A logo that is not base64 or not a picture is left out.
    static ReceiptBrand fromSettings(const std::optional<QString>& brandJson, const std::optional<QString>& logoBase64,
                                     int paperWidthMm);
    // The settings key of the logo for this paper width.
    static QString logoKey(int paperWidthMm);

    bool operator==(const ReceiptBrand&) const = default;
};

}  // namespace qv
