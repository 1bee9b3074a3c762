/*
 * Keeps the fixed facts about each module in one table and answers the lookups from it. Going from
 * a module to its texts or phase is an index by enum value through info; going from a name back to
 * a module is a search over the rows.
 */
#include "core/domain/app_module.h"

namespace qv {

namespace {
struct ModuleInfo {
    AppModule module;
    const char* name;
    const char* label;
    const char* description;
    int phase;
};
// Rows must stand in the order of the enum, since info uses the value as index: AppModule::caja is
// 6 and its row is the seventh. A new module needs its row at the matching place.
constexpr ModuleInfo moduleInfos[] = {
    {AppModule::menuCliente, "menuCliente", "Menú y pedidos", "Pedir para llevar, a domicilio o en la mesa", 8},
    {AppModule::misPedidos, "misPedidos", "Mis pedidos y puntos", "Historial, seguimiento y programa de lealtad", 8},
    {AppModule::pedidoDeMesa, "pedidoDeMesa", "Pedir desde la mesa", "Lo que se pida aquí va a la cuenta de esta mesa", 8},
    {AppModule::mapaDeMesas, "mapaDeMesas", "Mesas", "Mapa del salón y toma de pedidos", 3},
    {AppModule::recepcion, "recepcion", "Recepción", "Reservaciones de hoy y lista de espera", 10},
    {AppModule::cocina, "cocina", "Cocina", "Comandas por estación", 4},
    {AppModule::caja, "caja", "Caja", "Cobro, división de cuenta, factura y cierre", 5},
    {AppModule::entregas, "entregas", "Entregas", "Pedidos a domicilio: asignar, seguir y entregar", 8},
    {AppModule::relojChecador, "relojChecador", "Entrada y salida", "Marcar turno", 7},
};
const ModuleInfo& info(AppModule m) { return moduleInfos[static_cast<int>(m)]; }
}  // namespace

const QList<AppModule>& allAppModules() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<AppModule> modules = [] {
        QList<AppModule> l;
        for (const auto& m : moduleInfos) l << m.module;
        return l;
    }();
    return modules;
}

// The labels hold accented letters such as "Menú", so they are read as UTF-8; the names are plain
// ASCII.
QString label(AppModule m) { return QString::fromUtf8(info(m).label); }
QString description(AppModule m) { return QString::fromUtf8(info(m).description); }
int phase(AppModule m) { return info(m).phase; }
QString name(AppModule m) { return QString::fromLatin1(info(m).name); }
QString toString(AppModule m) { return QStringLiteral("AppModule.") + name(m); }

std::optional<AppModule> appModuleFromName(const QString& n) {
    for (const auto& m : moduleInfos)
        if (n == QLatin1String(m.name)) return m.module;
    return std::nullopt;
}

}  // namespace qv
