/*
 * Follows one delivery on a map, with its address and a state line above. A provider watch feeds
 * every change to showDelivery(), which rebuilds the texts and markers and decides whether the
 * camera moves. That decision rests on the page's current state and on _previous, the delivery
 * shown before, so both must be read before they are updated at the end. For connected sessions a
 * timer keeps requesting syncs while the screen exists, which is how new driver positions can
 * reach the watch.
 */
#include "features/deliveries/delivery_map_screen.h"

#include "core/async/detach.h"
#include "core/di/container.h"
#include "features/deliveries/delivery_labels.h"
#include "features/deliveries/delivery_providers.h"
#include "features/orders/sync_request.h"
#include "ui/kit/state_view.h"
#include "ui/kit/text.h"
#include "ui/map/tile_map_view.h"

#include <QVBoxLayout>

namespace qv {

namespace {

// A position outside the valid ranges (a bad row from the server) counts as no position.
std::optional<std::pair<double, double>> point(const std::optional<double>& lat, const std::optional<double>& lon) {
    if (!lat || !lon || !ui::MapMarker{*lat, *lon}.isValid()) return std::nullopt;
    return std::pair{*lat, *lon};
}

std::optional<std::pair<double, double>> customerPoint(const db::Delivery& d) { return point(d.latitude, d.longitude); }

std::optional<std::pair<double, double>> driverPoint(const db::Delivery& d) {
    return point(d.driverLatitude, d.driverLongitude);
}

}  // namespace

DeliveryMapScreen::DeliveryMapScreen(Container& container, QString orderId, Session session, QWidget* parent)
    : ui::Page(QStringLiteral("Entrega"), parent), _container(container), _orderId(std::move(orderId)),
      _session(std::move(session)) {
    _state = new ui::StateView;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget;
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 12, 16, 12);
    headerColumn->setSpacing(4);
    _address = new ui::Text({}, TextRole::TitleMedium);
    _address->setWordWrap(true);
    _stateLine = new ui::Text({}, TextRole::BodyMedium);
    _stateLine->setColorRole(ColorRole::OnSurfaceVariant);
    _stateLine->setWordWrap(true);
    headerColumn->addWidget(_address);
    headerColumn->addWidget(_stateLine);
    column->addWidget(header);
    _map = new ui::TileMapView(container.read(mapTileSourceProvider));
    _map->setZoom(15);
    column->addWidget(_map, 1);
    _state->setContent(content);
    setBody(_state);
    // Until the map reports ready, new driver positions update the marker but do not move the
    // camera.
    connect(_map, &ui::TileMapView::ready, this, [this] { _mapReady = true; });

    if (_session.isConnected()) {
        _syncTimer.setInterval(syncIntervalMs);
        connect(&_syncTimer, &QTimer::timeout, this, [this] { requestSync(_container); });
        _syncTimer.start();
    }
    // Registered after the widgets are built, since showDelivery() uses them all.
    container.watch(deliveryProvider(_orderId), this, [this](const AsyncValue<std::optional<db::Delivery>>& v) {
        std::optional<db::Delivery> delivery;
        // The value is itself an optional, so a missing row, an error and loading all end up as no
        // delivery.
        if (!v.hasError() && v.valueOrNull()) delivery = *v.valueOrNull();
        showDelivery(delivery);
    });
}

void DeliveryMapScreen::showDelivery(const std::optional<db::Delivery>& delivery) {
    setTitle(delivery ? QStringLiteral("Entrega ") + delivery->number : QStringLiteral("Entrega"));
    const auto customer = delivery ? customerPoint(*delivery) : std::nullopt;
    const auto driver = delivery ? driverPoint(*delivery) : std::nullopt;
    // With neither position there is nothing to draw, so a message replaces the map. A missing
    // delivery ends here as well, which is why it can be dereferenced further down.
    if (!customer && !driver) {
        _state->showMessage(QStringLiteral("Todavía no hay ubicación para esta entrega."));
        _previous = delivery;
        return;
    }
    // Read before showContent() below changes it. It is also true when positions return after the
    // message was shown, so the map is centred afresh then.
    const bool firstShown = _state->state() != ui::StateView::State::Content;
    const db::Delivery& d = *delivery;
    _address->setText(d.address);
    QStringList parts{DeliveryLabels::status(d.status)};
    if (d.driverName) parts << *d.driverName;
    // The age needs both a valid position and its time. Otherwise an assigned driver is reported
    // as having no signal yet, and without a driver id nothing is added.
    if (driver && d.driverLocatedAt) {
        parts << QStringLiteral("visto ") + agoLabel(*d.driverLocatedAt);
    } else if (d.driverId) {
        parts << QStringLiteral("aún sin señal del repartidor");
    }
    if (!customer) parts << QStringLiteral("el cliente no compartió su ubicación");
    _stateLine->setText(parts.join(QStringLiteral(" · ")));

    QList<ui::MapMarker> markers;
    if (customer) markers.append({customer->first, customer->second, ui::MapMarker::Style::Pin, QStringLiteral("Cliente")});
    if (driver) {
        markers.append({driver->first, driver->second, ui::MapMarker::Style::Badge,
                        d.driverName.value_or(QStringLiteral("Repartidor")), QStringLiteral("delivery_dining")});
    }
    _map->setMarkers(markers);

    if (firstShown) {
        // The driver is preferred as the first centre, with the customer as the fallback; the
        // check above ensures that one of them exists.
        const auto centre = driver ? *driver : *customer;
        _map->setCenter(centre.first, centre.second);
    } else if (_mapReady && driver) {
        // Follow the driver: only a new position moves the camera, at the zoom the user chose.
        const auto before = _previous ? driverPoint(*_previous) : std::nullopt;
        // A driver with no earlier position differs from any point, so the first signal moves the
        // camera too. A change of status alone leaves the user's view where it is.
        if (before != driver) _map->setCenter(driver->first, driver->second);
    }
    _state->showContent();
    _previous = delivery;
}

}  // namespace qv
