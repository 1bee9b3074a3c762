#include "features/host/chat_link.h"

namespace qv {

QUrl ChatLink::to(const QString& phone, const QString& message) {
    QString digits;
    for (const QChar c : phone) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    }
    if (digits.size() == 8) digits.prepend(QStringLiteral("504"));
    // The message goes as one encoded query value; nothing in the phone can reach the path but digits.
    const QString text = QString::fromLatin1(QUrl::toPercentEncoding(message));
    return QUrl(QStringLiteral("https://%1/%2?text=%3").arg(QLatin1String(host), digits, text), QUrl::StrictMode);
}

}  // namespace qv
