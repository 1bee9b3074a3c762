/*
 * Reads a required time field from JSON and names its key in the error, so a bad value can be
 * located.
 */
#include "core/data/repositories/iso_time.h"

namespace qv {

QDateTime requireIsoTime(const Json& obj, const char* key) {
    const QString text = json::requireString(obj, key);
    const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) throw JsonTypeError(std::string("\"") + key + "\" must be an ISO-8601 time");
    return t.toLocalTime();
}

}  // namespace qv
