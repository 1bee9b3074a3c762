/*
 * Reads JSON text into values and takes typed members out of them. Text passes a depth scan of its
 * raw bytes before the parser sees it, and the parser's own exceptions are turned into
 * JsonTypeError, so callers handle one error type. The member readers share one lookup: the
 * `require` ones refuse an absent or null member, the `opt` ones take both as nothing, and either
 * kind throws on a wrong type.
 */
#include "core/util/json.h"

#include <cstdint>
#include <limits>

namespace qv {

namespace {
// Counts brackets outside strings; a malformed text that passes is left to the parser.
void checkDepth(const QByteArray& text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        // Brackets inside a string are plain text. `escaped` covers exactly one character: in "\""
        // the middle quote does not close the string, while in "\\" the second backslash is used
        // up and the quote after it closes. Scanning bytes is enough, as no byte of a multi-byte
        // UTF-8 character equals an ASCII one.
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '[':
            case '{':
                // Level 64 passes and level 65 throws. Only open brackets count, so siblings add
                // nothing: [[],[]] peaks at 2.
                if (++depth > kMaxJsonDepth) {
                    throw JsonTypeError("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
                }
                break;
            case ']':
            // The kind of bracket is not matched and the depth may fall below 0; the parser stops
            // at the first stray closer, so nothing deep is built behind it.
            case '}': --depth; break;
            default: break;
        }
    }
}
}  // namespace

Json parseJson(const QString& text) { return parseJson(text.toUtf8()); }

Json parseJson(const QByteArray& text) {
    checkDepth(text);
    try {
        // An empty text throws here too and comes out as malformed.
        return Json::parse(text.constData(), text.constData() + text.size());
    } catch (const Json::exception& e) {
        throw JsonTypeError(std::string("malformed JSON: ") + e.what());
    }
}

QString dumpJson(const Json& j) {
    // No indentation, and non-ASCII characters stay as UTF-8. With `replace`, invalid UTF-8
    // becomes the replacement character, where the default handler would throw.
    return QString::fromStdString(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

namespace json {
namespace {
// A value that is no object gives nullptr, just like a missing key. A member holding null gives a
// valid pointer to that null, which lets the callers tell the two apart.
const Json* member(const Json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}
// As it never returns, the readers can dereference `v` right after their check.
[[noreturn]] void typeError(const char* key, const char* expected) {
    throw JsonTypeError(std::string("\"") + key + "\" must be " + expected);
}
// A whole number that fits the signed 64-bit range; a larger one would wrap when read.
bool isInt64(const Json& v) {
    // A real is refused even when whole: 3.0 is no integer here.
    if (!v.is_number_integer()) return false;
    // The parser stores non-negative integers as unsigned: 9223372036854775807 passes,
    // 9223372036854775808 does not. Negative ones are signed already and fit.
    return !v.is_number_unsigned() || v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max());
}
}  // namespace

qint64 requireInt(const Json& obj, const char* key) {
    auto v = member(obj, key);
    if (!v || !isInt64(*v)) typeError(key, "an integer");
    return v->get<qint64>();
}
// An integer is converted, so 3 reads as 3.0; beyond 2^53 a double no longer holds every whole
// number exactly.
double requireNumber(const Json& obj, const char* key) {
    auto v = member(obj, key);
    if (!v || !v->is_number()) typeError(key, "a number");
    return v->get<double>();
}
QString requireString(const Json& obj, const char* key) {
    auto v = member(obj, key);
    if (!v || !v->is_string()) typeError(key, "a text");
    return fromStd(v->get<std::string>());
}
bool requireBool(const Json& obj, const char* key) {
    auto v = member(obj, key);
    if (!v || !v->is_boolean()) typeError(key, "a boolean");
    return v->get<bool>();
}
// The reference points into `obj`, so the document must outlive it; a temporary would leave it
// dangling.
const Json& requireObject(const Json& obj, const char* key) {
    auto v = member(obj, key);
    if (!v || !v->is_object()) typeError(key, "an object");
    return *v;
}
const Json& requireArray(const Json& obj, const char* key) {
    auto v = member(obj, key);
    if (!v || !v->is_array()) typeError(key, "a list");
    return *v;
}
// A present 0 comes back as 0, not as nothing, so test the optional and not its value.
std::optional<qint64> optInt(const Json& obj, const char* key) {
    auto v = member(obj, key);
    if (!v || v->is_null()) return std::nullopt;
    if (!isInt64(*v)) typeError(key, "an integer or null");
    return v->get<qint64>();
}
std::optional<double> optNumber(const Json& obj, const char* key) {
    auto v = member(obj, key);
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_number()) typeError(key, "a number or null");
    return v->get<double>();
}
std::optional<QString> optString(const Json& obj, const char* key) {
    auto v = member(obj, key);
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_string()) typeError(key, "a text or null");
    return fromStd(v->get<std::string>());
}
std::optional<bool> optBool(const Json& obj, const char* key) {
    auto v = member(obj, key);
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_boolean()) typeError(key, "a boolean or null");
    return v->get<bool>();
}
// Points into `obj` without copying, and is valid only while that document lives unchanged.
const Json* optObject(const Json& obj, const char* key) {
    auto v = member(obj, key);
    if (!v || v->is_null()) return nullptr;
    if (!v->is_object()) typeError(key, "an object or null");
    return v;
}
}  // namespace json

}  // namespace qv
