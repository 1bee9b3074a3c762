/*
 * Turns the branch setting's JSON into a BranchInfo, stopping with an exception at the first value
 * that does not fit.
 */
#include "core/domain/branch_info.h"

namespace qv {

BranchInfo BranchInfo::fromJson(const Json& json) {
    if (!json.is_object()) throw JsonTypeError("branch details must be an object");
    BranchInfo b;
    b.name = json::requireString(json, "name");
    b.legalName = json::optString(json, "legal_name");
    b.rtn = json::optString(json, "rtn");
    b.address = json::optString(json, "address");
    b.phone = json::optString(json, "phone");
    // Only a missing figure becomes 10; an explicit 0 stays 0.
    b.suggestedTipPercent = json::optNumber(json, "suggested_tip_percent").value_or(10.0);
    return b;
}

}  // namespace qv
