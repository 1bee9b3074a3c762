/*
 * Adds lenient and list readers on top of the json:: ones. The strict booleans and the list
 * readers look keys up through member, which treats an absent key and a null alike, while the
 * defaulting and date readers build on json::. Lists are checked element by element, and one wrong
 * element rejects the whole list.
 */
#include "core/customer/customer_json.h"

namespace qv::customer_json {
namespace {
// Gives a pointer into obj, so it holds only while obj lives unchanged. A value that is not an
// object throws, even for optional keys.
const Json* member(const Json& obj, const char* key) {
    if (!obj.is_object()) throw JsonTypeError(std::string("expected an object holding \"") + key + "\"");
    auto it = obj.find(key);
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}
[[noreturn]] void typeError(const char* key, const char* expected) {
    throw JsonTypeError(std::string("\"") + key + "\" must be " + expected);
}
// Static because objectList returns a reference, which must outlive the call when there is no list
// to point to.
const Json& emptyList() {
    static const Json empty = Json::array();
    return empty;
}
}  // namespace

bool strictTrue(const Json& obj, const char* key) {
    auto v = member(obj, key);
    return v && v->is_boolean() && v->get<bool>();
}

// The result is the flag's value with true as default: absent, null or the text "false" all give
// true.
bool strictFalse(const Json& obj, const char* key) {
    auto v = member(obj, key);
    return !(v && v->is_boolean() && !v->get<bool>());
}

bool boolOr(const Json& obj, const char* key, bool fallback) {
    return json::optBool(obj, key).value_or(fallback);
}

qint64 intOr(const Json& obj, const char* key, qint64 fallback) {
    return json::optInt(obj, key).value_or(fallback);
}

QString textOr(const Json& obj, const char* key, const QString& fallback) {
    return json::optString(obj, key).value_or(fallback);
}

QList<QString> textList(const Json& obj, const char* key) {
    QList<QString> out;
    auto v = member(obj, key);
    if (!v) return out;
    if (!v->is_array()) typeError(key, "a list of texts");
    for (const Json& e : *v) {
        if (!e.is_string()) typeError(key, "a list of texts");
        out.append(fromStd(e.get<std::string>()));
    }
    return out;
}

QList<qint64> intList(const Json& obj, const char* key) {
    QList<qint64> out;
    auto v = member(obj, key);
    if (!v) return out;
    if (!v->is_array()) typeError(key, "a list of integers");
    for (const Json& e : *v) {
        // A number written as 3.0 is a float to the JSON library and is rejected here.
        if (!e.is_number_integer()) typeError(key, "a list of integers");
        out.append(e.get<qint64>());
    }
    return out;
}

const Json& objectList(const Json& obj, const char* key) {
    auto v = member(obj, key);
    if (!v) return emptyList();
    if (!v->is_array()) typeError(key, "a list of objects");
    for (const Json& e : *v) {
        if (!e.is_object()) typeError(key, "a list of objects");
    }
    return *v;
}

// Only absence and null are refused; an empty list passes.
const Json& requireObjectList(const Json& obj, const char* key) {
    if (!member(obj, key)) typeError(key, "a list of objects");
    return objectList(obj, key);
}

QDate requireDate(const Json& obj, const char* key) {
    const QDate d = QDate::fromString(json::requireString(obj, key), Qt::ISODate);
    if (!d.isValid()) typeError(key, "a YYYY-MM-DD date");
    return d;
}

std::optional<QDate> optDate(const Json& obj, const char* key) {
    const auto text = json::optString(obj, key);
    if (!text) return std::nullopt;
    const QDate d = QDate::fromString(*text, Qt::ISODate);
    // A text that is present but is no real date, such as "2025-02-30" or an empty one, is an
    // error and not treated as absent.
    if (!d.isValid()) typeError(key, "a YYYY-MM-DD date");
    return d;
}

std::optional<QString> blankToNull(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

}  // namespace qv::customer_json
