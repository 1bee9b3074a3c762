/*
 * Reads members of a pull answer by key, treating an absent optional member like a null one and
 * throwing JsonTypeError for a value of the wrong type.
 */
#include "core/sync/pull_fields.h"

#include "core/util/iso_time.h"

namespace qv {

const Json& PullFields::listOrEmpty(const Json& obj, const char* key) {
    // Static because a reference goes back to the caller: a local array would be gone before its
    // first use.
    static const Json empty = Json::array();
    const Json* list = optList(obj, key);
    return list ? *list : empty;
}

const Json* PullFields::optList(const Json& obj, const char* key) {
    if (!obj.is_object()) throw JsonTypeError(std::string("the answer must be an object"));
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    if (!it->is_array()) throw JsonTypeError(std::string("\"") + key + "\" must be a list or null");
    return &*it;
}

std::optional<QDateTime> PullFields::optTime(const Json& obj, const char* key) {
    const std::optional<QString> text = json::optString(obj, key);
    if (!text) return std::nullopt;
    const QDateTime t = parseIsoTime(*text);
    if (!t.isValid()) throw JsonTypeError(std::string("\"") + key + "\" must be an ISO-8601 time");
    return t;
}

QDateTime PullFields::requireTime(const Json& obj, const char* key) { return requireIsoTime(obj, key); }

bool PullFields::isDeleted(const Json& obj) {
    // The type is checked before the value is read, so 1 or "true" under "deleted" counts as not
    // deleted instead of failing the pull.
    const auto it = obj.find("deleted");
    return it != obj.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace qv
