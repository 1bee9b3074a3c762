/*
 * Shows the deliveries a session may see as a column of cards, kept current through provider
 * watches. Deliveries, drivers and partners arrive independently and in any order, so each watch
 * callback replaces its own cached list and then calls refresh() with whatever the other lists
 * hold. refresh() filters the rows with visibleTo(), hands them to the cards keyed by order, and
 * switches the page between its content and an empty message.
 */
#include "features/deliveries/deliveries_screen.h"

#include "core/async/detach.h"
#include "core/di/container.h"
#include "core/domain/app_role.h"
#include "core/domain/status_words.h"
#include "features/deliveries/delivery_card.h"
#include "features/deliveries/delivery_providers.h"
#include "features/orders/floor_providers.h"
#include "features/orders/sync_request.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/keyed_children.h"
#include "ui/kit/state_view.h"
#include "ui/kit/text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qv {

DeliveriesScreen::DeliveriesScreen(Container& container, Session session, QWidget* parent)
    : ui::Page(QStringLiteral("Entregas a domicilio"), parent), _container(container), _session(std::move(session)) {
    if (_session.isConnected()) {
        addIconAction(QStringLiteral("refresh"), QStringLiteral("Actualizar"),
                      [this] { requestSync(_container); });
    }
    _state = new ui::StateView;
    auto* content = new QWidget;
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(16, 12, 16, 24);
    // The column is at most 720 wide and stays in the middle of wide screens.
    auto* column = new QWidget;
    column->setMaximumWidth(720);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centring->addStretch(1);
    // The stretch of 1000 against 1 and 1 gives the column nearly all the width until it reaches
    // its maximum; the side stretches then share the rest. With 968 left inside the margins, the
    // column takes 720 and each side 124.
    centring->addWidget(column, 1000);
    centring->addStretch(1);
    auto* outer = new QVBoxLayout(column);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);
    _driverNote = new QWidget;
    auto* note = new QHBoxLayout(_driverNote);
    note->setContentsMargins(0, 0, 0, 0);
    note->setSpacing(8);
    auto* pin = new ui::IconView(QStringLiteral("my_location"), 18);
    pin->setColorRole(ColorRole::OnSurfaceVariant);
    auto* noteText = new ui::Text(QStringLiteral("Mientras llevas una entrega, tu ubicación se comparte con el restaurante."),
                                  TextRole::BodyMedium);
    noteText->setColorRole(ColorRole::OnSurfaceVariant);
    noteText->setWordWrap(true);
    note->addWidget(pin, 0, Qt::AlignTop);
    note->addWidget(noteText, 1);
    _driverNote->setVisible(_session.role == AppRole::repartidor);
    outer->addWidget(_driverNote);
    _list = new QVBoxLayout;
    _list->setSpacing(12);
    outer->addLayout(_list);
    outer->addStretch();
    _cards = std::make_unique<ui::KeyedChildren<QString, deliveries::DeliveryCard>>(_list);
    _state->setContent(content);
    setScrollBody(_state);
    _state->showContent();

    // The watches come last because their callbacks call refresh(), which uses _cards and _state.
    container.watch(deliveriesProvider, this, [this](const AsyncValue<QList<db::Delivery>>& v) {
        // Errors and loading show as an empty board.
        _all = !v.hasError() && v.valueOrNull() ? *v.valueOrNull() : QList<db::Delivery>{};
        refresh();
    });
    // For other roles both lists stay empty, and the cards get nothing to choose from.
    if (deliveries::DeliveryCard::isManager(_session)) {
        container.watch(driversProvider, this, [this](const AsyncValue<QList<db::Driver>>& v) {
            _drivers = !v.hasError() && v.valueOrNull() ? *v.valueOrNull() : QList<db::Driver>{};
            refresh();
        });
        container.watch(deliveryPartnersProvider, this, [this](const AsyncValue<QList<db::DeliveryPartner>>& v) {
            _partners.clear();
            if (!v.hasError() && v.valueOrNull()) {
                for (const auto& p : *v.valueOrNull()) {
                    // Partners that do not deliver are dropped here, so the cards never offer
                    // them.
                    if (p.delivers) _partners << p;
                }
            }
            refresh();
        });
    }
}

// Defined here because the header only forward-declares KeyedChildren, and unique_ptr needs the
// complete type to delete it.
DeliveriesScreen::~DeliveriesScreen() = default;

QList<db::Delivery> DeliveriesScreen::visibleTo(const Session& session, const QList<db::Delivery>& all) {
    if (session.role != AppRole::repartidor) return all;
    QList<db::Delivery> mine;
    for (const auto& d : all) {
        // Both ids must be present: two empty optionals would compare equal, and a session without
        // a user id would own every unassigned delivery.
        const bool own = d.driverId && session.userId && *d.driverId == *session.userId;
        // The status is tested as well as the missing driver. For driver 7, a pending row without
        // a driver is listed and so is any row of driver 7, even a closed one, but a row of driver
        // 9 or a driverless row in another status is not.
        const bool open = !d.driverId && d.status == deliveryStatus::pendiente;
        if (own || open) mine << d;
    }
    return mine;
}

void DeliveriesScreen::refresh() {
    const QList<db::Delivery> shown = visibleTo(_session, _all);
    _cards->update(
        shown, [](const db::Delivery& d) { return d.orderId; },
        [this](const db::Delivery&) { return new deliveries::DeliveryCard(_container, _session); },
        [this](deliveries::DeliveryCard* card, const db::Delivery& d) {
            // The lists go along on every refresh, so a change in drivers or partners reaches the
            // cards too. setDelivery() ignores a call that changes nothing.
            card->setDelivery(d, _drivers, _partners);
        });
    if (shown.isEmpty()) {
        _state->showEmpty(_session.role == AppRole::repartidor
                              ? QStringLiteral("No hay entregas por ahora. Cuando entre un pedido a domicilio aparecerá aquí.")
                              : QStringLiteral("No hay pedidos a domicilio por ahora."));
    } else {
        _state->showContent();
    }
}

QList<deliveries::DeliveryCard*> DeliveriesScreen::cards() const {
    QList<deliveries::DeliveryCard*> out;
    for (int i = 0; i < _list->count(); ++i) {
        if (auto* c = qobject_cast<deliveries::DeliveryCard*>(_list->itemAt(i)->widget())) {
            // isHidden() looks at the card's own flag, while isVisible() would also be false
            // whenever the screen itself is not on display.
            if (!c->isHidden()) out << c;
        }
    }
    return out;
}

deliveries::DeliveryCard* DeliveriesScreen::card(const QString& orderId) const { return _cards->find(orderId); }

}  // namespace qv
