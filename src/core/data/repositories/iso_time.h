#pragma once

#include "core/util/json.h"

#include <QDateTime>
#include <QString>

namespace qv {

// An ISO-8601 time from the server, in local time; a text that does not parse is a JsonTypeError.
QDateTime requireIsoTime(const Json& obj, const char* key);

}  // namespace qv
