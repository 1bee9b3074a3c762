/*
 * Shows the signed-in user's module cards and keeps them in step with the branch profile. The
 * constructor builds the layout, shows the default profile's cards, then watches the profile, and
 * each change runs through `modulesFor` into `showModules`. A tap goes from the card to `open`,
 * which builds the screen and pushes it on the navigator. The constructor also starts the
 * listeners and the driver tracking that go with the session.
 */
#include "features/home/home_screen.h"

#include "core/async/detach.h"
#include "core/di/container.h"
#include "core/providers/shell_providers.h"
#include "features/home/module_card.h"
#include "features/home/module_screens.h"
#include "features/deliveries/delivery_providers.h"
#include "features/deliveries/driver_tracker.h"
#include "features/home/sync_bar.h"
#include "features/orders/ready_notices.h"
#include "ui/kit/chip.h"
#include "ui/kit/navigator.h"
#include "ui/kit/tile_grid_layout.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace qv::features {

QList<AppModule> HomeScreen::modulesFor(const Session& session, const ServiceProfile& profile) {
    return profile.offeredOf(session.modules());
}

// The title reads `session` in the base initialiser, before it is moved into `_session`; from then
// on only `_session` may be used.
HomeScreen::HomeScreen(Container& container, Session session, QWidget* parent)
    : ui::Page(session.displayName + QStringLiteral(" · ") + label(session.role), parent),
      _container(container),
      _session(std::move(session)) {
    _pending = new ui::Chip({}, ui::Chip::Kind::Action);
    _pending->setIconName(QStringLiteral("cloud_off"));
    _pending->setFocusPolicy(Qt::NoFocus);
    _pending->hide();
    addActionWidget(_pending);
    _signOut = addIconAction(QStringLiteral("logout"), QStringLiteral("Salir"), [this] {
        detach(_container.notifier(sessionProvider).signOut());
    });

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (_session.isConnected()) {
        _syncBar = new SyncBar(_container, _session);
        column->addWidget(_syncBar);
    }
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    _grid = new QWidget;
    _gridLayout = new ui::TileGridLayout(320, 1.5, 12);
    _gridLayout->setContentsMargins(16, 16, 16, 16);
    _grid->setLayout(_gridLayout);
    scroll->setWidget(_grid);
    column->addWidget(scroll, 1);
    setBody(body);

    // Until the profile is known, the default profile decides.
    showModules(modulesFor(_session, ServiceProfile::defaults()));
    // A profile that has no value falls back to the defaults too, so the grid does not go blank
    // while it is missing.
    container.watch(serviceProfileProvider, this, [this](const AsyncValue<ServiceProfile>& profile) {
        const ServiceProfile* p = profile.valueOrNull();
        showModules(modulesFor(_session, p ? *p : ServiceProfile::defaults()));
    });
    startBackgroundWork();

    // For these two roles nothing watches the pending count, so the chip stays hidden as it was
    // made.
    const bool counts = _session.role != AppRole::comensal && _session.role != AppRole::mesa;
    if (counts) {
        container.watch(pendingOpsProvider, this, [this](const AsyncValue<qint64>& pending) {
            showPending(pending.valueOr(0));
        });
    }
}

void HomeScreen::startBackgroundWork() {
    // Only a connected terminal with a known user tells of ready dishes and reports a driver's way.
    if (!_session.isConnected() || !_session.userId) return;
    const qint64 userId = *_session.userId;
    if (_session.modules().contains(AppModule::mapaDeMesas)) listenForReadyItems(_container, this, userId);
    // `start` does nothing when this user is already tracked, so building the home screen again
    // leaves the running timer alone.
    if (_session.role == AppRole::repartidor) _container.read(driverTrackerProvider).start(userId);
}

void HomeScreen::showModules(const QList<AppModule>& modules) {
    // A profile change that leaves the modules as they are keeps the cards; the second test lets
    // the first call through, when there are none yet.
    if (modules == _shown && !_cards.isEmpty()) return;
    _shown = modules;
    // `deleteLater` keeps a card alive until the event loop runs again, so it is taken out of the
    // layout and hidden now, or it would show beside the new ones.
    for (auto* card : _cards) {
        _gridLayout->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    _cards.clear();
    for (AppModule module : modules) {
        // The time clock belongs to a user: without a user id the card has no target.
        const bool clockWithoutUser = module == AppModule::relojChecador && !_session.userId;
        std::function<void()> onTap;
        // A card left with an empty `onTap` shows its phase and answers a tap with a message.
        if (!clockWithoutUser && ModuleScreens::factory(module)) onTap = [this, module] { open(module); };
        auto* card = new ModuleCard(module, std::move(onTap));
        _gridLayout->addWidget(card);
        _cards.append(card);
    }
}

void HomeScreen::showPending(qint64 count) {
    // With 3 waiting the chip reads "3 sin sincronizar"; at 0 it is hidden.
    _pending->setVisible(count > 0);
    _pending->setText(QString::number(count) + QStringLiteral(" sin sincronizar"));
}

void HomeScreen::open(AppModule module) {
    const auto make = ModuleScreens::factory(module);
    auto* navigator = ui::Navigator::of(this);
    // Outside a navigator there is nowhere to push the screen, so the tap does nothing and no page
    // is built.
    if (!make || !navigator) return;
    detach(navigator->push(make(_container, _session)));
}

}  // namespace qv::features
