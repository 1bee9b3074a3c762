/*
 * Reads the setup answer from JSON, passing on the exception of any malformed branch instead of
 * returning a partial list.
 */
#include "core/setup/setup_info.h"

namespace qv {

SetupInfo SetupInfo::fromJson(const Json& j) {
    SetupInfo info{QStringLiteral("Quenvira"), {}};
    if (const Json* restaurant = json::optObject(j, "restaurant")) {
        if (auto name = json::optString(*restaurant, "name")) info.name = *name;
    }
    for (const auto& b : json::requireArray(j, "branches")) info.branches.append(SetupBranch::fromJson(b));
    return info;
}

}  // namespace qv
