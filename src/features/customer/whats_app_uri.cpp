#include "features/customer/whats_app_uri.h"

namespace qv::customer {
namespace {
// What a URI component keeps unescaped besides letters, digits and "-_.~".
const QByteArray kComponentSafe = QByteArrayLiteral("!*'()");
}  // namespace

QUrl whatsAppUri(const QString& phone, const QString& message) {
    QString digits;
    for (const QChar c : phone) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
    }
    if (digits.size() == 8) digits.prepend(QStringLiteral("504"));
    return QUrl(QStringLiteral("https://wa.me/%1?text=%2")
                    .arg(digits, QString::fromLatin1(QUrl::toPercentEncoding(message, kComponentSafe))),
                QUrl::StrictMode);
}

}  // namespace qv::customer
