#pragma once

// Readers for the customer server's answers beyond the strict ones of core/util/json.h: the
// literal-only booleans, defaults and lists. Every failure is a JsonTypeError naming the key.

#include "core/util/json.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace qv::customer_json {

// True only for the JSON literal true; anything else, absence included, is false.
bool strictTrue(const Json& obj, const char* key);
// False only for the JSON literal false.
bool strictFalse(const Json& obj, const char* key);
// An optional boolean with a default; another type is an error.
bool boolOr(const Json& obj, const char* key, bool fallback);
qint64 intOr(const Json& obj, const char* key, qint64 fallback);
QString textOr(const Json& obj, const char* key, const QString& fallback);
// An optional list of texts / integers; empty when absent or null.
QList<QString> textList(const Json& obj, const char* key);
QList<qint64> intList(const Json& obj, const char* key);
// An optional list of objects; empty when absent or null. Elements must be objects.
const Json& objectList(const Json& obj, const char* key);
// A required list whose elements must be objects.
const Json& requireObjectList(const Json& obj, const char* key);
// A required YYYY-MM-DD date.
QDate requireDate(const Json& obj, const char* key);
std::optional<QDate> optDate(const Json& obj, const char* key);
// Trimmed text, nothing when absent or blank.
std::optional<QString> blankToNull(const std::optional<QString>& text);

}  // namespace qv::customer_json
