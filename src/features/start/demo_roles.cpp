/*
 * Builds a list of sample roles and turns a tap on one into a signed-in demonstration session. A
 * tap runs choose(), which waits for the sample data to load and then hands the result of
 * demoSession() to the session provider. If the data is refused, a message is shown and nobody is
 * signed in. The names on the tiles and in the sessions come from the same function, so they
 * agree.
 */
#include "features/start/demo_roles.h"

#include "core/async/detach.h"
#include "core/data/local/demo_data.h"
#include "core/di/container.h"
#include "core/providers/shell_providers.h"
#include "ui/kit/button.h"
#include "ui/kit/card.h"
#include "ui/kit/list_tile.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"

#include <QVBoxLayout>

namespace qv::features {

namespace {

// The switch has no default, so a compiler can warn when a role is added without a name here.
QString demoName(AppRole role) {
    switch (role) {
    case AppRole::comensal: return QStringLiteral("Cliente invitado");
    case AppRole::mesa: return QStringLiteral("Mesa 5");
    case AppRole::mesero: return QStringLiteral("Daniela Reyes");
    case AppRole::cajero: return QStringLiteral("Jorge Castillo");
    case AppRole::cocinero: return QStringLiteral("Marta Flores");
    case AppRole::repartidor: return QString::fromUtf8(DemoData::driverName);
    case AppRole::administrador: return QStringLiteral("Admin Demo");
    }
    return {};
}

}  // namespace

// Fills in just the identity a role needs: a table id for mesa, a user id for staff, and neither
// for comensal. The user id is the position in allAppRoles() plus one, so index 3 gives id 4.
// Reordering that list changes the ids and can part them from the seeded users.
Session DemoRoles::demoSession(AppRole role) {
    Session s;
    s.role = role;
    s.displayName = demoName(role);
    if (role == AppRole::mesa) {
        s.tableId = DemoData::tableTabletTableId;
    } else if (role != AppRole::comensal) {
        // Staff user ids follow the roles' order, counting from 1 (the driver is the seeded driver 6).
        s.userId = allAppRoles().indexOf(role) + 1;
    }
    return s;
}

DemoRoles::DemoRoles(Container& container, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), _container(container) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* intro = new ui::Text(QStringLiteral("Modo demostración: un restaurante de ejemplo para probar cada rol. No se "
                                              "conecta al servidor y lo que hagas aquí no se guarda en ningún restaurante real."),
                               TextRole::BodySmall);
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignCenter);
    intro->setColorRole(ColorRole::OnSurfaceVariant);
    column->addWidget(intro);
    column->addSpacing(4);

    for (AppRole role : allAppRoles()) {
        auto* card = new ui::Card;
        card->setClipsContent(true);
        auto* inside = new QVBoxLayout(card);
        inside->setContentsMargins(0, 0, 0, 0);
        auto* tile = new ui::ListTile(label(role), demoName(role));
        tile->setLeadingIcon(role == AppRole::comensal || role == AppRole::mesa ? QStringLiteral("person")
                                                                               : QStringLiteral("badge"));
        tile->setTrailingIcon(QStringLiteral("chevron_right"));
        tile->setTappable(true);
        // The role is captured by value because the loop variable is gone by the time of the
        // click. A slot cannot await, so the task is detached.
        connect(tile, &ui::ListTile::clicked, this, [this, role] { detach(choose(role)); });
        inside->addWidget(tile);
        column->addWidget(card);
        // The tile is stored, not the card around it, because the tile is what receives the
        // clicks.
        _cards.insert(role, tile);
    }

    _back = new ui::Button(QStringLiteral("Volver"), ui::Button::Variant::Text);
    connect(_back, &QPushButton::clicked, this, [onBack] {
        if (onBack) onBack();
    });
    column->addWidget(_back, 0, Qt::AlignHCenter);
}

QCoro::Task<void> DemoRoles::choose(AppRole role) {
    if (_busy) co_return;
    // Set before the first suspension, so a second tap during loading returns at the check above.
    _busy = true;
    ui::StillShown shown(this);
    // The widget may be destroyed while the load is awaited. Taking the container now means the
    // code after the wait needs no member unless shown confirms the widget is still there.
    Container& container = _container;
    try {
        co_await container.read(demoDataProvider).ensureLoaded();
    } catch (const DemoDataRefused& e) {
        // A terminal holding a restaurant's data never becomes a demonstration; nobody signs in.
        if (shown) {
            _busy = false;
            if (auto* bar = ui::MessageBar::of(this)) bar->showText(QString::fromUtf8(e.what()));
        }
        co_return;
    } catch (...) {
        // The busy flag is released first so the roles can be tapped again, then the failure goes
        // on to whoever handles the detached task.
        if (shown) _busy = false;
        throw;
    }
    if (shown) _busy = false;
    // Runs even if the widget has gone in the meantime: demoSession() is static and the container
    // is a local reference.
    container.notifier(sessionProvider).signIn(demoSession(role));
}

}  // namespace qv::features
