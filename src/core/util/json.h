#pragma once

// JSON as the system reads and writes it: key order kept, integers told from reals, whole reals
// written as 1.0. Strict readers fail with a type error that names the key.

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

namespace qv {

using Json = nlohmann::ordered_json;

class JsonTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline std::string toStd(const QString& s) { return s.toStdString(); }
inline QString fromStd(const std::string& s) { return QString::fromStdString(s); }

// The deepest nesting of arrays and objects any text may have. Every document the system reads
// stays within a dozen levels; a deeper one is refused before any value is built, since building,
// copying and comparing values recurses once per level.
inline constexpr int kMaxJsonDepth = 64;

// The one way JSON text is read: throws JsonTypeError on malformed text and on text nested
// deeper than kMaxJsonDepth.
Json parseJson(const QString& text);
Json parseJson(const QByteArray& text);
// Compact JSON text, key order kept.
QString dumpJson(const Json& j);

namespace json {
// Required members: absent or of another type is a JsonTypeError naming the key.
qint64 requireInt(const Json& obj, const char* key);
double requireNumber(const Json& obj, const char* key);  // integer or real
QString requireString(const Json& obj, const char* key);
bool requireBool(const Json& obj, const char* key);
const Json& requireObject(const Json& obj, const char* key);
const Json& requireArray(const Json& obj, const char* key);
// Nullable members: absent or null gives nothing; another type is a JsonTypeError.
std::optional<qint64> optInt(const Json& obj, const char* key);
std::optional<double> optNumber(const Json& obj, const char* key);
std::optional<QString> optString(const Json& obj, const char* key);
std::optional<bool> optBool(const Json& obj, const char* key);
// The member object, or nullptr when absent or null; another type is a JsonTypeError.
const Json* optObject(const Json& obj, const char* key);
}  // namespace json

}  // namespace qv
