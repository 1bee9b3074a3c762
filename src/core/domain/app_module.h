#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qv {

// The screens a terminal can offer, in declaration order.
enum class AppModule { menuCliente, misPedidos, pedidoDeMesa, mapaDeMesas, recepcion, cocina, caja, entregas, relojChecador };

const QList<AppModule>& allAppModules();
QString label(AppModule module);        // title
QString description(AppModule module);  // one line under the title
int phase(AppModule module);
QString name(AppModule module);
QString toString(AppModule module);  // "AppModule.caja"
std::optional<AppModule> appModuleFromName(const QString& name);

}  // namespace qv
