#pragma once

#include "core/domain/app_module.h"
#include "ui/kit/card.h"

#include <functional>

namespace qv::ui {
class Text;
}

namespace qv::features {

// One module on the home screen: its title and description, and, while the module has no
// screen to open, the phase it comes in. A tap opens the screen or says when it comes.
class ModuleCard : public ui::Card {
    Q_OBJECT
public:
    ModuleCard(AppModule module, std::function<void()> onTap, QWidget* parent = nullptr);

    AppModule module() const { return _module; }
    bool hasTarget() const { return static_cast<bool>(_onTap); }
    ui::Text* phaseLabel() const { return _phase; }

private:
    void tap();

    AppModule _module;
    std::function<void()> _onTap;
    ui::Text* _phase = nullptr;
};

}  // namespace qv::features
