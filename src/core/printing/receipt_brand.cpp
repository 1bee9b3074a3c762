#include "core/printing/receipt_brand.h"

#include "core/util/json.h"

namespace qv {

ReceiptBrand ReceiptBrand::fromSettings(const std::optional<QString>& brandJson,
                                        const std::optional<QString>& logoBase64, int paperWidthMm) {
    Json brand = Json::object();
    if (brandJson) {
        brand = parseJson(*brandJson);
        if (!brand.is_object()) throw JsonTypeError("\"brand\" must be an object");
    }

    ReceiptBrand result;
    result.paperWidthMm = paperWidthMm;
    if (logoBase64 && !logoBase64->isEmpty()) {
        const auto decoded = QByteArray::fromBase64Encoding(logoBase64->toLatin1(),
                                                            QByteArray::Base64Encoding |
                                                                QByteArray::AbortOnBase64DecodingErrors);
        if (decoded) result.logo = MonoBitmap::fromPng(*decoded);
    }
    const QString message = json::optString(brand, "receipt_message").value_or(QString()).trimmed();
    if (!message.isEmpty()) result.message = message;
    return result;
}

QString ReceiptBrand::logoKey(int paperWidthMm) {
    return paperWidthMm < 80 ? QStringLiteral("print_logo_58") : QStringLiteral("print_logo_80");
}

}  // namespace qv
