/*
 * Reads one branch and its terminals from JSON. A single malformed terminal throws and so loses
 * the whole branch.
 */
#include "core/setup/setup_branch.h"

namespace qv {

SetupBranch SetupBranch::fromJson(const Json& j) {
    if (!j.is_object()) throw JsonTypeError("a branch is not an object");
    SetupBranch b{json::requireString(j, "code"), json::requireString(j, "name"), {}};
    const auto it = j.find("terminals");
    // An explicit null counts like an absent list.
    if (it != j.end() && !it->is_null()) {
        if (!it->is_array()) throw JsonTypeError("\"terminals\" is not a list");
        for (const auto& t : *it) b.terminals.append(SetupTerminal::fromJson(t));
    }
    return b;
}

}  // namespace qv
