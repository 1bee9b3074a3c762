/*
 * Reads one terminal from JSON, throwing when it is not an object or lacks a required text.
 */
#include "core/setup/setup_terminal.h"

namespace qv {

SetupTerminal SetupTerminal::fromJson(const Json& j) {
    if (!j.is_object()) throw JsonTypeError("a terminal is not an object");
    return {json::requireString(j, "code"), json::requireString(j, "name"), json::requireString(j, "type"),
            json::optBool(j, "connected").value_or(false)};
}

}  // namespace qv
