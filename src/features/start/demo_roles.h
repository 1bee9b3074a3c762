#pragma once

#include "core/data/repositories/session.h"

#include <QCoroTask>
#include <QHash>
#include <QWidget>

#include <functional>

namespace qv {
class Container;
}

namespace qv::ui {
class Button;
class ListTile;
}  // namespace qv::ui

namespace qv::features {

// One card per role to try it on the sample restaurant; no server, nothing synced.
class DemoRoles : public QWidget {
    Q_OBJECT
public:
    DemoRoles(Container& container, std::function<void()> onBack, QWidget* parent = nullptr);

    // The demonstration session of a role (no terminal, branch or server).
    static Session demoSession(AppRole role);

    // Seeds the sample data if needed, then signs the role in. A tap while one is being handled
    // does nothing, so two quick taps never seed twice.
    QCoro::Task<void> choose(AppRole role);

    ui::ListTile* card(AppRole role) const { return _cards.value(role); }
    ui::Button* backButton() const { return _back; }
    bool isBusy() const { return _busy; }

private:
    Container& _container;
    QHash<AppRole, ui::ListTile*> _cards;
    ui::Button* _back;
    bool _busy = false;
};

}  // namespace qv::features
