/*
 * Builds what a ticket shows of its branch from two stored settings. load reads both texts,
 * choosing the logo's key by paper width, and passes them to fromSettings, which does the parsing
 * without touching the store. A malformed brand throws, while an unusable logo only logs a warning
 * and stays empty.
 */
#include "core/printing/receipt_brand.h"

#include "core/data/local/settings_keys.h"
#include "core/data/local/settings_store.h"
#include "core/util/json.h"

#include <QDebug>

namespace qv {

ReceiptBrand ReceiptBrand::fromSettings(const std::optional<QString>& brandJson,
                                        const std::optional<QString>& logoBase64, int paperWidthMm) {
    // With no stored brand the empty object stands in, so the message lookup below finds nothing
    // and raises no error.
    Json brand = Json::object();
    if (brandJson) {
        brand = parseJson(*brandJson);
        if (!brand.is_object()) throw JsonTypeError("\"brand\" must be an object");
    }

    ReceiptBrand result;
    result.paperWidthMm = paperWidthMm;
    if (logoBase64 && !logoBase64->isEmpty()) {
        // Without the abort flag Qt skips invalid characters, and a damaged text would decode to
        // wrong bytes instead of being reported as not base64.
        const auto decoded = QByteArray::fromBase64Encoding(logoBase64->toLatin1(),
                                                            QByteArray::Base64Encoding |
                                                                QByteArray::AbortOnBase64DecodingErrors);
        QString whyNot;
        if (decoded) result.logo = MonoBitmap::fromPng(*decoded, &whyNot);
        // The ticket prints without the logo; the reason is kept for whoever looks into it.
        if (!result.logo) qWarning().noquote() << "Receipt logo left out:" << (decoded ? whyNot : QStringLiteral("not base64"));
    }
    const QString message = json::optString(brand, "receipt_message").value_or(QString()).trimmed();
    // A missing, null or blank message leaves the field unset.
    if (!message.isEmpty()) result.message = message;
    return result;
}

QString ReceiptBrand::logoKey(int paperWidthMm) {
    return QString::fromLatin1(paperWidthMm < 80 ? keys::printLogo58 : keys::printLogo80);
}

QCoro::Task<ReceiptBrand> ReceiptBrand::load(const db::SettingsStore& settings, int paperWidthMm) {
    const std::optional<QString> brand = co_await settings.read(QString::fromLatin1(keys::brand));
    const std::optional<QString> logo = co_await settings.read(logoKey(paperWidthMm));
    co_return fromSettings(brand, logo, paperWidthMm);
}

}  // namespace qv
