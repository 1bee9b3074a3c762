/*
 * Maps roles to their names and display words and back, from one table indexed by enum value.
 */
#include "core/domain/app_role.h"

namespace qv {

namespace {
struct RoleInfo {
    AppRole role;
    const char* name;
    const char* label;
};
// The row order must follow the enum: AppRole::cajero is 3, so info takes the fourth row. Renaming
// a `name` makes role names already stored unreadable to appRoleFromName.
constexpr RoleInfo roleInfos[] = {
    {AppRole::comensal, "comensal", "Cliente"},
    {AppRole::mesa, "mesa", "Tableta de mesa"},
    {AppRole::mesero, "mesero", "Mesero"},
    {AppRole::cajero, "cajero", "Cajero"},
    {AppRole::cocinero, "cocinero", "Cocina"},
    {AppRole::repartidor, "repartidor", "Repartidor"},
    {AppRole::administrador, "administrador", "Administrador"},
};
const RoleInfo& info(AppRole role) { return roleInfos[static_cast<int>(role)]; }
}  // namespace

const QList<AppRole>& allAppRoles() {
    static const QList<AppRole> roles = [] {
        QList<AppRole> l;
        for (const auto& r : roleInfos) l << r.role;
        return l;
    }();
    return roles;
}

QString label(AppRole role) { return QString::fromUtf8(info(role).label); }
QString name(AppRole role) { return QString::fromLatin1(info(role).name); }
QString toString(AppRole role) { return QStringLiteral("AppRole.") + name(role); }

std::optional<AppRole> appRoleFromName(const QString& n) {
    // Compares the member name exactly, case included, and not the label: "cocinero" is found,
    // while "Cocina" gives nullopt.
    for (const auto& r : roleInfos)
        if (n == QLatin1String(r.name)) return r.role;
    return std::nullopt;
}

}  // namespace qv
