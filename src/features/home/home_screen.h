#pragma once

#include "core/data/repositories/session.h"
#include "core/domain/service_profile.h"
#include "ui/kit/page.h"

#include <QList>

namespace qv {
class Container;
}

namespace qv::ui {
class Chip;
class IconButton;
class TileGridLayout;
}  // namespace qv::ui

namespace qv::features {

class ModuleCard;
class SyncBar;

// What a signed-in user sees first and returns to: one card per module the role offers and the
// branch provides, the count of changes not yet sent, sign-out, and on a connected terminal the
// sync bar.
class HomeScreen : public ui::Page {
    Q_OBJECT
public:
    HomeScreen(Container& container, Session session, QWidget* parent = nullptr);

    const Session& session() const { return _session; }
    // The modules shown for a role in a branch, in order.
    static QList<AppModule> modulesFor(const Session& session, const ServiceProfile& profile);

    QList<ModuleCard*> cards() const { return _cards; }
    ui::Chip* pendingChip() const { return _pending; }
    ui::IconButton* signOutButton() const { return _signOut; }
    SyncBar* syncBar() const { return _syncBar; }

private:
    void startBackgroundWork();
    void showModules(const QList<AppModule>& modules);
    void showPending(qint64 count);
    void open(AppModule module);

    Container& _container;
    Session _session;
    QList<AppModule> _shown;
    QList<ModuleCard*> _cards;
    ui::Chip* _pending;
    ui::IconButton* _signOut;
    SyncBar* _syncBar = nullptr;
    QWidget* _grid;
    ui::TileGridLayout* _gridLayout;
};

}  // namespace qv::features
