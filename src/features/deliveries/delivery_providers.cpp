/*
 * Registers what the delivery screens take from the container: a repository built on the database,
 * live queries that go through it, the driver tracker and the tile source. The stream providers
 * and the tracker all watch `deliveryRepositoryProvider`, so they work on the same repository. The
 * tracker is also tied to the session, through a listener that is made with it and cancelled on
 * dispose.
 */
#include "features/deliveries/delivery_providers.h"

#include "core/di/container.h"
#include "core/providers/core_providers.h"
#include "core/providers/shell_providers.h"

#include <QStandardPaths>

namespace qv {

const Provider<DeliveryRepository> deliveryRepositoryProvider{"deliveryRepository", [](Ref& ref) {
    return std::make_shared<DeliveryRepository>(ref.watch(databaseProvider));
}};

const StreamProvider<QList<db::Delivery>> deliveriesProvider{
    "deliveries", [](Ref& ref) { return ref.watch(deliveryRepositoryProvider).watchAll(); }};

const StreamProviderFamily<std::optional<db::Delivery>, QString> deliveryProvider{
    "delivery", [](Ref& ref, QString orderId) { return ref.watch(deliveryRepositoryProvider).watch(orderId); }};

const StreamProvider<QList<db::Driver>> driversProvider{
    "drivers", [](Ref& ref) { return ref.watch(deliveryRepositoryProvider).watchDrivers(); }};

const Provider<DriverTracker> driverTrackerProvider{"driverTracker", [](Ref& ref) {
    auto tracker = std::make_shared<DriverTracker>(ref.watch(deliveryRepositoryProvider), ref.watch(locationServiceProvider),
                                                   &ref.watch(syncApiProvider));
    // Both callbacks hold the tracker weakly, so neither keeps it alive; each locks it first and
    // does nothing once it is gone.
    std::weak_ptr<DriverTracker> weak = tracker;
    // Sign-out stops the reports.
    auto sub = std::make_shared<Subscription>(ref.container().listen(sessionProvider, [weak](const std::optional<Session>& s) {
        if (auto t = weak.lock(); t && !s) t->stop();
    }, false));
    // The subscription is cancelled before the stop, so no session change reaches a tracker that
    // is being put away.
    ref.onDispose([weak, sub] {
        sub->cancel();
        if (auto t = weak.lock()) t->stop();
    });
    return tracker;
}};

const Provider<ui::TileMapView::Source> mapTileSourceProvider{"mapTileSource", [](Ref&) {
    return std::make_shared<ui::TileMapView::Source>(ui::TileMapView::Source{
        QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png"),
        QStringLiteral("TileMapView (hn.quenvira.pos)"),
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/tiles"),
        QStringLiteral("OpenStreetMap contributors"),
    });
}};

}  // namespace qv
