#pragma once

#include "core/domain/app_module.h"
#include "core/domain/app_role.h"

#include <QList>
#include <QMap>

namespace qv {

// Every role's modules in the order they are offered.
const QMap<AppRole, QList<AppModule>>& roleModules();
QList<AppModule> modulesOf(AppRole role);

}  // namespace qv
