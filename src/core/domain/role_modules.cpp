/*
 * Keeps one fixed table from role to modules and answers lookups from it.
 */
#include "core/domain/role_modules.h"

namespace qv {

const QMap<AppRole, QList<AppModule>>& roleModules() {
    using M = AppModule;
    // Built on the first call and once only, even with several threads calling, so the returned
    // reference stays good for later callers.
    static const QMap<AppRole, QList<AppModule>> table{
        {AppRole::comensal, {M::menuCliente, M::misPedidos}},
        {AppRole::mesa, {M::pedidoDeMesa}},
        {AppRole::mesero, {M::mapaDeMesas, M::recepcion, M::relojChecador}},
        {AppRole::cajero, {M::caja, M::mapaDeMesas, M::recepcion, M::entregas, M::relojChecador}},
        {AppRole::cocinero, {M::cocina, M::relojChecador}},
        {AppRole::repartidor, {M::entregas, M::relojChecador}},
        {AppRole::administrador, {M::mapaDeMesas, M::recepcion, M::caja, M::cocina, M::entregas, M::relojChecador}},
    };
    return table;
}

// A role without an entry gets an empty list.
QList<AppModule> modulesOf(AppRole role) { return roleModules().value(role); }

}  // namespace qv
