#pragma once

#include "core/util/json.h"

#include <QDateTime>

#include <optional>
#include <string>

namespace qv {

// Strict readers for the pull answer beyond the plain JSON ones: lists that may be absent,
// times, and errors that say which element of which list was wrong.
class PullFields {
public:
    // The list under `key`; an empty list when absent or null, a JsonTypeError for another type.
    static const Json& listOrEmpty(const Json& obj, const char* key);
    // The list under `key`, or nullptr when absent or null; a JsonTypeError for another type.
    static const Json* optList(const Json& obj, const char* key);
    // A nullable ISO-8601 time; a text that does not parse is a JsonTypeError.
    static std::optional<QDateTime> optTime(const Json& obj, const char* key);
    static QDateTime requireTime(const Json& obj, const char* key);
    // True only for the JSON value true under "deleted".
    static bool isDeleted(const Json& obj);

    // Runs `f` on each element of `list`; a JsonTypeError is rethrown naming the element, as in
    // "products[3]: "price_cents" must be an integer".
    template <class F>
    static void forEach(const Json& list, const char* name, F&& f) {
        std::size_t i = 0;
        for (const Json& element : list) {
            try {
                f(element);
            } catch (const JsonTypeError& e) {
                throw JsonTypeError(std::string(name) + "[" + std::to_string(i) + "]: " + e.what());
            }
            ++i;
        }
    }
};

}  // namespace qv
