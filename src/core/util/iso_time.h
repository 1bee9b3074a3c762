#pragma once

#include "core/util/json.h"

#include <QDateTime>
#include <QString>

namespace qv {

// An ISO-8601 date-time ("T" or a space between date and time), in local time; an invalid
// QDateTime when it does not parse. Digits past the millisecond are dropped, never rounded up.
QDateTime parseIsoTime(const QString& text);
// An ISO-8601 time from the server, in local time; a text that does not parse is a JsonTypeError.
QDateTime requireIsoTime(const Json& obj, const char* key);

}  // namespace qv
