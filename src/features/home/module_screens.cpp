#include "features/home/module_screens.h"

namespace qv::features {

// Each module's screen, given the container and the signed-in session:
//   mapaDeMesas                            TablesScreen(session)
//   menuCliente, misPedidos, pedidoDeMesa  CustomerEntryScreen()
//   relojChecador                          TimeClockScreen(session)  (only with a user id)
//   recepcion                              HostScreen()
//   caja                                   CashScreen(session)
//   cocina                                 KitchenScreen()
//   entregas                               DeliveriesScreen(session)
ModuleScreens::Factory ModuleScreens::factory(AppModule module) {
    switch (module) {
    case AppModule::menuCliente:
    case AppModule::misPedidos:
    case AppModule::pedidoDeMesa:
    case AppModule::mapaDeMesas:
    case AppModule::recepcion:
    case AppModule::cocina:
    case AppModule::caja:
    case AppModule::entregas:
    case AppModule::relojChecador:
        return nullptr;
    }
    return nullptr;
}

QString ModuleScreens::notBuiltMessage(AppModule module) {
    return QStringLiteral("\"") + label(module) + QStringLiteral("\" se construye en la fase ") +
           QString::number(phase(module)) + QStringLiteral(".");
}

}  // namespace qv::features
