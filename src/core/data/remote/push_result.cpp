/*
 * Reads one push verdict strictly for its id and error but leniently for its status, where a
 * missing or non-text value means not applied.
 */
#include "core/data/remote/push_result.h"

namespace qv {

PushResult PushResult::fromJson(const Json& j) {
    if (!j.is_object()) throw JsonTypeError("a push result must be an object");
    PushResult r;
    r.opId = json::requireString(j, "op_id");
    auto status = j.find("status");
    r.applied = status != j.end() && status->is_string() && status->get<std::string>() == "aplicada";
    r.error = json::optString(j, "error");
    return r;
}

}  // namespace qv
