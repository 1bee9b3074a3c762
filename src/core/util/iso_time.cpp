#include "core/util/iso_time.h"

#include <QRegularExpression>

namespace qv {

QDateTime parseIsoTime(const QString& text) {
    QString iso = text.trimmed();
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' ')) iso[10] = QLatin1Char('T');
    // Qt rounds a longer fraction to milliseconds, which turns an end of day such as
    // 23:59:59.999999 into the next day's midnight; cut it to milliseconds instead.
    static const QRegularExpression longFraction(QStringLiteral("([.,]\\d{3})\\d+"));
    iso.replace(longFraction, QStringLiteral("\\1"));
    const QDateTime t = QDateTime::fromString(iso, Qt::ISODateWithMs);
    return t.isValid() ? t.toLocalTime() : QDateTime();
}

QDateTime requireIsoTime(const Json& obj, const char* key) {
    const QDateTime t = parseIsoTime(json::requireString(obj, key));
    if (!t.isValid()) throw JsonTypeError(std::string("\"") + key + "\" must be an ISO-8601 time");
    return t;
}

}  // namespace qv
