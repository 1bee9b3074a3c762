/*
 * Converts a session to and from JSON and derives its modules from the role, so the modules are
 * not written out with it.
 */
#include "core/data/repositories/session.h"

#include "core/domain/role_modules.h"

namespace qv {

namespace {
template <class T>
Json orNull(const std::optional<T>& v) {
    if (!v) return nullptr;
    // Chosen at compile time, so toStd is compiled only for QString and integers are stored as
    // JSON numbers.
    if constexpr (std::is_same_v<T, QString>) {
        return toStd(*v);
    } else {
        return *v;
    }
}
}  // namespace

Json Session::toJson() const {
    Json j = Json::object();
    // Stored by name, so reordering the enum does not change what a saved session means.
    j["role"] = toStd(name(role));
    j["display_name"] = toStd(displayName);
    j["user_id"] = orNull(userId);
    j["table_id"] = orNull(tableId);
    j["terminal_code"] = orNull(terminalCode);
    j["branch_name"] = orNull(branchName);
    j["branch_id"] = orNull(branchId);
    return j;
}

Session Session::fromJson(const Json& j) {
    Session s;
    const QString roleName = json::requireString(j, "role");
    const auto role = appRoleFromName(roleName);
    // An unknown name stops the read instead of leaving the default role, mesero, in place.
    if (!role) throw JsonTypeError("\"role\" names no known role: " + toStd(roleName));
    s.role = *role;
    s.displayName = json::requireString(j, "display_name");
    s.userId = json::optInt(j, "user_id");
    s.tableId = json::optInt(j, "table_id");
    s.terminalCode = json::optString(j, "terminal_code");
    s.branchName = json::optString(j, "branch_name");
    s.branchId = json::optInt(j, "branch_id");
    return s;
}

QList<AppModule> Session::modules() const { return modulesOf(role); }

}  // namespace qv
