/*
 * Checks a typed address with QUrl but returns the text itself, so the parser's own spelling never
 * replaces what was typed.
 */
#include "core/setup/server_address.h"

#include <QUrl>

namespace qv {

std::optional<QString> normalizeServer(const QString& text) {
    QString address = text.trimmed();
    if (address.isEmpty()) return std::nullopt;
    if (!address.contains(QStringLiteral("://"))) address.prepend(QStringLiteral("https://"));
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) return std::nullopt;
    if (url.host().isEmpty()) return std::nullopt;
    while (address.endsWith(QLatin1Char('/'))) address.chop(1);
    return address;
}

}  // namespace qv
