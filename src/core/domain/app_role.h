#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qv {

// Who is signed in; decides the modules a terminal offers. Stored by member name.
enum class AppRole { comensal, mesa, mesero, cajero, cocinero, repartidor, administrador };

const QList<AppRole>& allAppRoles();
QString label(AppRole role);  // display word, e.g. "Mesero"
QString name(AppRole role);   // member name, e.g. "mesero"
QString toString(AppRole role);  // "AppRole.mesero"
std::optional<AppRole> appRoleFromName(const QString& name);

}  // namespace qv
