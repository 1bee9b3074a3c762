#pragma once

#include "core/data/repositories/session.h"
#include "core/domain/app_module.h"

#include <QString>

#include <functional>

namespace qv {
class Container;
}

namespace qv::ui {
class Page;
}

namespace qv::features {

// Where each module leads: the one table of the module screens. A module whose screen is not
// built yet has no entry, and its card says in which phase it comes.
class ModuleScreens {
public:
    using Factory = std::function<ui::Page*(Container&, const Session&)>;

    // The screen that opens for `module`, or null while there is none.
    static Factory factory(AppModule module);
    // "\"<label>\" se construye en la fase <phase>."
    static QString notBuiltMessage(AppModule module);
};

}  // namespace qv::features
