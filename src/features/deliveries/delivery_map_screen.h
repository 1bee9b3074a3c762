#pragma once

#include "core/data/local/tables.h"
#include "core/data/repositories/session.h"
#include "ui/kit/page.h"

#include <QTimer>

#include <optional>

namespace qv {

class Container;

namespace ui {
class StateView;
class Text;
class TileMapView;
}  // namespace ui

// One delivery on a street map: the customer's pin and the driver's last position, the address
// and a state line. Follows the driver; on a connected terminal it asks for a sync every 15 s so
// the driver's reports arrive.
class DeliveryMapScreen : public ui::Page {
    Q_OBJECT
public:
    static constexpr int syncIntervalMs = 15000;

    DeliveryMapScreen(Container& container, QString orderId, Session session, QWidget* parent = nullptr);

    ui::TileMapView* map() const { return _map; }
    ui::StateView* state() const { return _state; }
    ui::Text* addressLabel() const { return _address; }
    ui::Text* stateLine() const { return _stateLine; }
    bool isSyncing() const { return _syncTimer.isActive(); }
    QTimer& syncTimer() { return _syncTimer; }

private:
    void showDelivery(const std::optional<db::Delivery>& delivery);

    Container& _container;
    QString _orderId;
    Session _session;
    QTimer _syncTimer;
    bool _mapReady = false;
    std::optional<db::Delivery> _previous;
    ui::StateView* _state;
    ui::Text* _address;
    ui::Text* _stateLine;
    ui::TileMapView* _map;
};

}  // namespace qv
