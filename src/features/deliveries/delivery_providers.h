#pragma once

#include "core/data/local/tables.h"
#include "core/data/repositories/delivery_repository.h"
#include "core/di/provider.h"
#include "core/di/provider_family.h"
#include "core/di/stream_provider.h"
#include "features/deliveries/driver_tracker.h"
#include "ui/map/tile_map_view.h"

#include <QList>

#include <optional>

namespace qv {

extern const Provider<DeliveryRepository> deliveryRepositoryProvider;
// Open deliveries first (oldest first), then finished ones (newest first).
extern const StreamProvider<QList<db::Delivery>> deliveriesProvider;
// The delivery of one order, or none.
extern const StreamProviderFamily<std::optional<db::Delivery>, QString> deliveryProvider;
// Drivers by name.
extern const StreamProvider<QList<db::Driver>> driversProvider;
// The one driver tracker; stopped at sign-out and when the container goes.
extern const Provider<DriverTracker> driverTrackerProvider;
// Where the delivery map takes its tiles from (the OpenStreetMap standard tile service, its cache
// folder and the User-Agent it asks for); tests point it at a local server.
extern const Provider<ui::TileMapView::Source> mapTileSourceProvider;

}  // namespace qv
