/*
 * Maps a module to a function that builds its screen, and words the message for a module that has
 * none. `factory` builds no page itself: the home screen first asks it whether a card can open at
 * all, and asks again on a tap, then calls the result with its container and session.
 */
#include "features/home/module_screens.h"

#include "features/cashier/cash_screen.h"
#include "features/customer/customer_entry_screen.h"
#include "features/deliveries/deliveries_screen.h"
#include "features/host/host_screen.h"
#include "features/kitchen/kitchen_screen.h"
#include "features/orders/tables_screen.h"
#include "features/staff/time_clock_screen.h"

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
    // Each call of a returned function makes a new page without passing a parent;
    // `HomeScreen::open` hands it straight to the navigator.
    switch (module) {
    case AppModule::mapaDeMesas:
        return [](Container& c, const Session& s) -> ui::Page* { return new TablesScreen(c, s); };
    // The user id is not checked here: `HomeScreen::showModules` gives this card no tap target
    // without one.
    case AppModule::relojChecador:
        return [](Container& c, const Session& s) -> ui::Page* { return new TimeClockScreen(c, s); };
    case AppModule::recepcion:
        return [](Container& c, const Session&) -> ui::Page* { return new HostScreen(c); };
    case AppModule::caja:
        return [](Container& c, const Session& s) -> ui::Page* { return new CashScreen(c, s); };
    case AppModule::cocina:
        return [](Container& c, const Session&) -> ui::Page* { return new KitchenScreen(c); };
    case AppModule::entregas:
        return [](Container& c, const Session& s) -> ui::Page* { return new DeliveriesScreen(c, s); };
    // These three share a screen that gets only the container, so it is not told which card was
    // tapped.
    case AppModule::menuCliente:
    case AppModule::misPedidos:
    case AppModule::pedidoDeMesa:
        return [](Container& c, const Session&) -> ui::Page* { return new customer::CustomerEntryScreen(c); };
    }
    // Turns into an empty `std::function`, which callers test like a bool before calling.
    return nullptr;
}

QString ModuleScreens::notBuiltMessage(AppModule module) {
    return QStringLiteral("\"") + label(module) + QStringLiteral("\" se construye en la fase ") +
           QString::number(phase(module)) + QStringLiteral(".");
}

}  // namespace qv::features
