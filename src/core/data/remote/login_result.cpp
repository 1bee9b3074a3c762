/*
 * Builds the sign-in result from the token at the top level of the answer and the nested user,
 * branch and terminal objects. Role, table id and branch id may be absent.
 */
#include "core/data/remote/login_result.h"

namespace qv {

LoginResult LoginResult::fromJson(const Json& answer) {
    LoginResult r;
    const Json& terminal = json::requireObject(answer, "terminal");
    r.token = json::requireString(answer, "token");
    const Json& user = json::requireObject(answer, "user");
    r.userId = json::requireInt(user, "id");
    r.userName = json::requireString(user, "name");
    // A missing role becomes an empty string, not a failed sign-in.
    r.role = json::optString(user, "role").value_or(QString());
    const Json& branch = json::requireObject(answer, "branch");
    r.branchName = json::requireString(branch, "name");
    r.terminalCode = json::requireString(terminal, "code");
    r.nextOrderNumber = json::requireInt(terminal, "next_order_number");
    r.tableId = json::optInt(terminal, "table_id");
    r.branchId = json::optInt(branch, "id");
    // Optional: when absent or null, r.realtime keeps its initial value.
    auto realtime = answer.find("realtime");
    if (realtime != answer.end() && realtime->is_object()) r.realtime = RealtimeSettings::fromJson(*realtime);
    return r;
}

}  // namespace qv
