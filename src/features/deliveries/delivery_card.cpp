/*
 * Presents one delivery and runs the actions on it. setDelivery() stores the row with the lists a
 * manager may choose from, and rebuild() derives every text, line and button from that state and
 * the session's role. The buttons start coroutines that write through the delivery repository,
 * then ask for a sync and show a message. They do not edit the card's own copy: new data comes in
 * through setDelivery(). Because a card can change or go away while a coroutine waits, each one
 * works on copies taken at its start and checks that the card is still shown after a wait before
 * it touches the card.
 */
#include "features/deliveries/delivery_card.h"

#include "core/async/detach.h"
#include "core/di/container.h"
#include "core/domain/app_role.h"
#include "core/domain/status_words.h"
#include "features/deliveries/delivery_labels.h"
#include "features/deliveries/delivery_map_screen.h"
#include "features/deliveries/delivery_providers.h"
#include "features/orders/money.h"
#include "features/orders/sync_request.h"
#include "ui/kit/button.h"
#include "ui/kit/dialog.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/list_tile.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/navigator.h"
#include "ui/kit/pill.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"
#include "ui/map/map_marker.h"
#include "ui/url_launcher.h"

#include <QHBoxLayout>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <charconv>

namespace qv::deliveries {

namespace {

// The open statuses. Anything else, including entregado, fallido and a word not known here, counts
// as closed and gets no action that changes it.
bool isActive(const QString& status) {
    return status == deliveryStatus::pendiente || status == deliveryStatus::asignado || status == deliveryStatus::enCamino;
}

// The shortest digits that read back as the same number, never with an exponent ("0.00001").
QString number(double value) {
    char buffer[400];  // room for any double in plain decimal form
    // to_chars ignores the locale, so the decimal sign is always a point, and it writes no
    // terminating zero, hence the length taken from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

}  // namespace

// Builds the fixed frame only. The texts, lines and buttons stay empty until the first
// setDelivery().
DeliveryCard::DeliveryCard(Container& container, Session session, QWidget* parent)
    : ui::Card(parent), _container(container), _session(std::move(session)) {
    setMaximumWidth(720);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    _title = new ui::Text({}, TextRole::TitleMedium);
    _title->setWordWrap(true);
    _status = new ui::Pill;
    top->addWidget(_title, 1);
    top->addWidget(_status, 0, Qt::AlignTop);
    column->addLayout(top);
    _lines = new QVBoxLayout;
    _lines->setSpacing(4);
    column->addLayout(_lines);
    _amount = new ui::Text({}, TextRole::TitleSmall);
    column->addWidget(_amount);
    _kitchen = new ui::Text({}, TextRole::BodyMedium);
    _kitchen->setColorRole(ColorRole::OnSurfaceVariant);
    column->addWidget(_kitchen);
    // The buttons sit in a widget of their own so that rebuild() can hide the whole row when there
    // are none.
    _buttonsHost = new QWidget;
    _buttons = new ui::FlowLayout(_buttonsHost, 8, 8);
    _buttons->setContentsMargins(0, 4, 0, 0);
    column->addWidget(_buttonsHost);
}

// Cashiers and administrators count as managers. The board uses the same test to decide whether to
// load drivers and partners.
bool DeliveryCard::isManager(const Session& session) {
    return session.role == AppRole::cajero || session.role == AppRole::administrador;
}

QUrl DeliveryCard::directionsUrl(double latitude, double longitude) {
    QUrl url(QStringLiteral("https://www.google.com/maps/dir/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("api"), QStringLiteral("1"));
    // The destination is latitude first, then longitude, joined by a comma. A position of 14.5 and
    // -87.25 gives "destination=14.5,-87.25".
    query.addQueryItem(QStringLiteral("destination"), number(latitude) + QLatin1Char(',') + number(longitude));
    url.setQuery(query);
    return url;
}

// Managers may act on any open delivery, others on their own. Both ids must be present, since two
// empty optionals would compare equal and make an unassigned delivery look owned.
bool DeliveryCard::canAct() const {
    return isActive(_delivery.status) &&
           (isManager(_session) || (_delivery.driverId && _session.userId && *_delivery.driverId == *_session.userId));
}

void DeliveryCard::setDelivery(const db::Delivery& delivery, const QList<db::Driver>& drivers,
                        const QList<db::DeliveryPartner>& partners) {
    // A rebuild throws away all lines and buttons, so an update that changes nothing is skipped
    // and leaves them in place. _hasDelivery makes sure that the first call is never skipped, even
    // if the row equals the default one.
    if (_hasDelivery && delivery == _delivery && drivers == _drivers && partners == _partners) return;
    _delivery = delivery;
    _drivers = drivers;
    _partners = partners;
    _hasDelivery = true;
    rebuild();
}

// Safe to call repeatedly: the title, pill and amount are overwritten, while lines and buttons are
// emptied and made again. The order of the addLine() and addButton() calls is the order on screen,
// which lineTexts() and buttonLabels() report.
void DeliveryCard::rebuild() {
    const db::Delivery& d = _delivery;
    const bool active = isActive(d.status);
    const bool manager = isManager(_session);
    const bool driver = _session.role == AppRole::repartidor;

    _title->setText(d.customerName.value_or(QStringLiteral("Cliente")) + QStringLiteral(" · ") + d.number);
    _status->setText(DeliveryLabels::status(d.status));
    const auto [bg, fg] = DeliveryLabels::statusColors(d.status);
    _status->setColors(bg, fg);

    // takeAt() hands over the layout item but not its widget, so both have to be released.
    while (QLayoutItem* item = _lines->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    auto addLine = [this](const QString& icon, const QString& text) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto* iv = new ui::IconView(icon, 18);
        iv->setColorRole(ColorRole::OnSurfaceVariant);
        auto* label = new ui::Text(text, TextRole::BodyMedium);
        label->setWordWrap(true);
        // lineTexts() finds the label of a row by this object name.
        label->setObjectName(QStringLiteral("line"));
        h->addWidget(iv, 0, Qt::AlignTop);
        h->addWidget(label, 1);
        _lines->addWidget(row);
    };
    if (d.pickupName) {
        addLine(QStringLiteral("storefront"), QStringLiteral("Recoger en ") + *d.pickupName +
                                                  (d.pickupAddress ? QStringLiteral(" · ") + *d.pickupAddress : QString()));
    }
    addLine(QStringLiteral("place"), d.address);
    if (d.reference) addLine(QStringLiteral("signpost"), *d.reference);
    // Phone and zone share one line, and the separator appears only when both are present.
    if (d.customerPhone || d.zone) {
        QStringList parts;
        if (d.customerPhone) parts << *d.customerPhone;
        if (d.zone) parts << *d.zone;
        addLine(QStringLiteral("phone"), parts.join(QStringLiteral(" · ")));
    }
    if (d.partnerName) addLine(QStringLiteral("rocket_launch"), QStringLiteral("La lleva %1 (empresa externa)").arg(*d.partnerName));
    if (d.driverName) {
        QString text = *d.driverName;
        // The age of the position is shown while the delivery is open; on a closed one the
        // driver's name stands alone.
        if (active && d.driverLocatedAt) text += QStringLiteral(" · ubicación ") + agoLabel(*d.driverLocatedAt);
        addLine(QStringLiteral("delivery_dining"), text);
    }

    // Payment is read from the order's status, not the delivery's. Any order status other than
    // pagado shows the total to collect.
    if (d.orderStatus == orderStatus::pagado) {
        _amount->setText(QStringLiteral("Ya está pagado"));
        _amount->setColorRole(ColorRole::OnSurfaceVariant);
    } else {
        _amount->setText(QStringLiteral("Cobrar al entregar: ") + money(d.totalCents));
        _amount->setColorRole(ColorRole::Primary);
    }
    // Once the delivery is on its way or closed, the kitchen's progress no longer matters and the
    // line is hidden.
    const bool showKitchen = active && d.status != deliveryStatus::enCamino;
    _kitchen->setVisible(showKitchen);
    // An order status of entregado also counts as ready here; every other status, pagado included,
    // reads as in preparation.
    _kitchen->setText(d.orderStatus == orderStatus::listo || d.orderStatus == orderStatus::entregado
                          ? QStringLiteral("Cocina: listo para salir")
                          : QStringLiteral("Cocina: en preparación"));

    while (QLayoutItem* item = _buttons->takeAt(0)) {
        // deleteLater() lets a button finish its own click signal if the rebuild happens during
        // it.
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    auto addButton = [this](const QString& icon, const QString& label, ui::Button::Variant variant, auto action) {
        auto* b = icon.isEmpty() ? new ui::Button(label, variant) : new ui::Button(icon, label, variant);
        connect(b, &QPushButton::clicked, this, action);
        _buttons->addWidget(b);
    };
    // Positions outside the valid ranges count as none.
    const bool hasCustomer = d.latitude && d.longitude && ui::MapMarker{*d.latitude, *d.longitude}.isValid();
    const bool hasDriver =
        d.driverLatitude && d.driverLongitude && ui::MapMarker{*d.driverLatitude, *d.driverLongitude}.isValid();
    // The conditions below decide both which buttons appear and their order. A manager looking at
    // an assigned delivery with a valid customer position gets "Salir a entregar", "Cómo llegar",
    // "Ver en el mapa" and "Cambiar repartidor".
    if (d.status == deliveryStatus::pendiente && driver) {
        addButton(QStringLiteral("back_hand"), QStringLiteral("Tomar entrega"), ui::Button::Variant::Filled, [this] { take(); });
    }
    if (d.status == deliveryStatus::pendiente && manager) {
        addButton(QStringLiteral("person_add"), QStringLiteral("Asignar repartidor"), ui::Button::Variant::Filled,
                  [this] { chooseDriver(); });
    }
    // canAct() keeps a driver from setting out with a delivery assigned to someone else.
    if (d.status == deliveryStatus::asignado && canAct()) {
        addButton(QStringLiteral("moped"), QStringLiteral("Salir a entregar"), ui::Button::Variant::Filled,
                  [this] { advance(deliveryStatus::enCamino); });
    }
    if (d.status == deliveryStatus::enCamino && canAct()) {
        addButton(QStringLiteral("check"), QStringLiteral("Entregado"), ui::Button::Variant::Filled,
                  [this] { advance(deliveryStatus::entregado); });
        addButton(QString(), QStringLiteral("No se pudo entregar"), ui::Button::Variant::Outlined,
                  [this] { advance(deliveryStatus::fallido); });
    }
    // Directions lead to the customer, so a driver's position is not enough, and they end when the
    // delivery closes.
    if (hasCustomer && active && (driver || manager)) {
        addButton(QStringLiteral("navigation"), QStringLiteral("Cómo llegar"), ui::Button::Variant::Outlined, [this] { navigate(); });
    }
    // The map needs just one of the two positions and stays available after the delivery has
    // closed.
    if (hasCustomer || hasDriver) {
        addButton(QStringLiteral("map"), QStringLiteral("Ver en el mapa"), ui::Button::Variant::Outlined, [this] {
            if (auto* nav = ui::Navigator::of(this)) {
                // The map screen gets the order id rather than the row, so it can watch the
                // delivery itself and follow later changes.
                detach(nav->push(new DeliveryMapScreen(_container, _delivery.orderId, _session)));
            }
        });
    }
    if (d.status == deliveryStatus::asignado && manager) {
        addButton(QString(), QStringLiteral("Cambiar repartidor"), ui::Button::Variant::Text, [this] { chooseDriver(); });
    }
    _buttonsHost->setVisible(_buttons->count() > 0);
}

QString DeliveryCard::titleText() const { return _title->text(); }
QString DeliveryCard::statusText() const { return _status->text(); }
QString DeliveryCard::amountText() const { return _amount->text(); }
// Empty when the line is hidden, because rebuild() sets its text even then.
QString DeliveryCard::kitchenText() const { return _kitchen->isHidden() ? QString() : _kitchen->text(); }

QStringList DeliveryCard::lineTexts() const {
    QStringList out;
    for (int i = 0; i < _lines->count(); ++i) {
        if (auto* w = _lines->itemAt(i)->widget()) {
            if (auto* t = w->findChild<ui::Text*>(QStringLiteral("line"))) out << t->text();
        }
    }
    return out;
}

QStringList DeliveryCard::buttonLabels() const {
    QStringList out;
    for (int i = 0; i < _buttons->count(); ++i) {
        if (auto* b = qobject_cast<ui::Button*>(_buttons->itemAt(i)->widget())) out << b->text();
    }
    return out;
}

// Matches the exact visible label and returns null when no such button is shown at present.
ui::Button* DeliveryCard::button(const QString& label) const {
    for (int i = 0; i < _buttons->count(); ++i) {
        auto* b = qobject_cast<ui::Button*>(_buttons->itemAt(i)->widget());
        if (b && b->text() == label) return b;
    }
    return nullptr;
}

// Hides the current message before showing the new one. Without a message bar around the card the
// text is dropped.
void DeliveryCard::notify(const QString& text) {
    if (auto* bar = ui::MessageBar::of(this)) {
        bar->hideMessage();
        bar->showText(text);
    }
}

void DeliveryCard::syncSoon() {
    // Asks for a sync without waiting for it; a session that is not connected skips it.
    if (_session.isConnected()) requestSync(_container);
}

void DeliveryCard::take() {
    // The lambda captures nothing and takes the card as a parameter. Parameters are copied into
    // the coroutine's frame, whereas captures would live in the temporary lambda, which is gone
    // once this statement ends. chooseDriver() and advance() do the same.
    detach([](DeliveryCard* card) -> QCoro::Task<void> {
        ui::StillShown shown(card);
        // Copied because setDelivery() may replace the card's row during the wait, and the message
        // must name the delivery that was taken.
        const db::Delivery d = card->_delivery;
        const Session session = card->_session;
        const bool taken = co_await card->_container.read(deliveryRepositoryProvider)
                               .assign(d.orderId, session.userId, session.displayName);
        // Past this point the card is used again, so the coroutine ends here if it is no longer
        // shown. The write itself has already been made.
        if (!shown) co_return;
        card->syncSoon();
        card->notify(taken ? QStringLiteral("La entrega %1 es tuya").arg(d.number) : QStringLiteral("Esa entrega ya se cerró."));
    }(this));
}

// Lets a manager pick a driver, a partner or nobody. The dialog returns the pick as a short
// string, which is looked up again in the card's current lists before anything is written.
void DeliveryCard::chooseDriver() {
    detach([](DeliveryCard* card) -> QCoro::Task<void> {
        ui::StillShown shown(card);
        Container& container = card->_container;
        const db::Delivery d = card->_delivery;
        const QList<db::Driver> drivers = card->_drivers;
        const QList<db::DeliveryPartner> partners = card->_partners;

        auto* dialog = new ui::Dialog(QStringLiteral("¿Quién la lleva?"));
        auto* list = new QWidget;
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        if (drivers.isEmpty() && partners.isEmpty()) {
            auto* empty = new ui::Text(QStringLiteral("No hay repartidores registrados. Se agregan en el panel, en Personal."));
            empty->setWordWrap(true);
            column->addWidget(empty);
        }
        auto addOption = [&](const QString& icon, const QString& title, const QString& subtitle, bool current,
                             const QString& choice) {
            auto* tile = new ui::ListTile(title, subtitle);
            tile->setLeadingIcon(icon);
            if (current) tile->setTrailingIcon(QStringLiteral("check"));
            tile->setTappable(true);
            // dialog and choice are captured by value because the click comes after addOption()
            // has returned.
            QObject::connect(tile, &ui::ListTile::clicked, dialog, [dialog, choice] { dialog->finish(choice); });
            column->addWidget(tile);
        };
        for (const auto& driver : drivers) {
            // The prefix keeps the two kinds apart, since a driver and a partner may share an id:
            // "d:12" is driver 12 and "p:12" is partner 12. An empty d.driverId equals no id, so
            // no tile gets the check mark.
            addOption(QStringLiteral("delivery_dining"), driver.name, {}, d.driverId == driver.id,
                      QStringLiteral("d:%1").arg(driver.id));
        }
        for (const auto& partner : partners) {
            addOption(QStringLiteral("rocket_launch"), partner.name, QStringLiteral("Empresa externa"),
                      d.partnerId == partner.id, QStringLiteral("p:%1").arg(partner.id));
        }
        // Unassigning is offered when there is someone to remove and the delivery has not yet
        // left.
        if ((d.driverId || d.partnerId) && d.status != deliveryStatus::enCamino) {
            addOption(QStringLiteral("person_off"), QStringLiteral("Dejar sin asignar"), {}, false, QStringLiteral("none"));
        }
        dialog->setContent(list);
        const QVariant chosen = co_await dialog->exec(card);
        // An invalid value means that the dialog closed without a choice. It is kept apart from
        // "none", which is a choice and does write.
        if (!chosen.isValid() || !shown) co_return;

        const QString choice = chosen.toString();
        std::optional<db::Driver> driver;
        std::optional<db::DeliveryPartner> partner;
        if (choice != QLatin1String("none")) {
            // Takes the part after the colon, so "d:12" gives 12.
            const qint64 id = choice.section(QLatin1Char(':'), 1).toLongLong();
            // The lists as the card holds them now: a driver or partner removed while the dialog
            // was open is no longer there.
            if (choice.startsWith(QLatin1String("d:"))) {
                for (const auto& x : card->_drivers) {
                    if (x.id == id) {
                        driver = x;
                        break;
                    }
                }
            } else {
                for (const auto& x : card->_partners) {
                    if (x.id == id) {
                        partner = x;
                        break;
                    }
                }
            }
            // A choice that is no longer in the list stops here: passing nothing would unassign.
            if (!driver && !partner) co_return;
        }
        // At most one of driver and partner is set, and the other pair is passed empty. With
        // "none" all four values are empty, which clears the assignment.
        const bool written = co_await container.read(deliveryRepositoryProvider)
                                 .assign(d.orderId, driver ? std::optional<qint64>(driver->id) : std::nullopt,
                                         driver ? std::optional<QString>(driver->name) : std::nullopt,
                                         partner ? std::optional<qint64>(partner->id) : std::nullopt,
                                         partner ? std::optional<QString>(partner->name) : std::nullopt);
        if (!shown) co_return;
        card->syncSoon();
        // A false result is tested first, so a refused write never reports the chosen name.
        if (!written) {
            card->notify(QStringLiteral("Esa entrega ya se cerró."));
        } else if (partner) {
            card->notify(QStringLiteral("La lleva ") + partner->name);
        } else if (driver) {
            card->notify(QStringLiteral("Asignada a ") + driver->name);
        } else {
            card->notify(QStringLiteral("La entrega quedó sin asignar"));
        }
    }(this));
}

// Moves the delivery to the given status. The status is passed by value and moved into the
// coroutine, so it outlives the click handler that supplied it.
void DeliveryCard::advance(QString status) {
    detach([](DeliveryCard* card, QString status) -> QCoro::Task<void> {
        ui::StillShown shown(card);
        const db::Delivery d = card->_delivery;
        // Of the statuses the buttons pass, fallido is the one that asks for confirmation before
        // writing.
        if (status == deliveryStatus::fallido) {
            const bool yes = co_await ui::confirm(
                card, QStringLiteral("¿No se pudo entregar?"),
                QStringLiteral("El pedido %1 queda como no entregado. En caja se decide qué hacer con la cuenta.").arg(d.number),
                QStringLiteral("Volver"), QStringLiteral("No se entregó"));
            // The dialog is a wait too: if the card went away while it was open, nothing is
            // written even after a yes.
            if (!yes || !shown) co_return;
        }
        const bool written = co_await card->_container.read(deliveryRepositoryProvider).advance(d.orderId, status);
        if (!shown) co_return;
        card->syncSoon();
        if (!written) {
            card->notify(QStringLiteral("Esa entrega ya se cerró."));
        } else if (status == deliveryStatus::enCamino) {
            card->notify(QStringLiteral("En camino con ") + d.number);
        } else if (status == deliveryStatus::entregado) {
            card->notify(QStringLiteral("Entregado. ¡Buen trabajo!"));
        } else {
            // Reached for fallido, the one remaining status that rebuild() passes.
            card->notify(QStringLiteral("Marcado como no entregado"));
        }
    }(this, std::move(status)));
}

void DeliveryCard::navigate() {
    // The same test rebuild() uses to offer the button, repeated because both optionals are
    // dereferenced below.
    if (!_delivery.latitude || !_delivery.longitude || !ui::MapMarker{*_delivery.latitude, *_delivery.longitude}.isValid()) return;
    const bool opened = _container.read(ui::urlLauncherProvider).open(directionsUrl(*_delivery.latitude, *_delivery.longitude));
    if (!opened) notify(QStringLiteral("No se pudo abrir la app de mapas."));
}

}  // namespace qv::deliveries
