#pragma once

#include "core/data/local/tables.h"
#include "core/data/repositories/session.h"
#include "ui/kit/page.h"

#include <QList>

#include <memory>

class QVBoxLayout;

namespace qv {

class Container;

namespace ui {
class StateView;
class Text;
template <class Key, class W>
class KeyedChildren;
}  // namespace ui

namespace deliveries {
class DeliveryCard;
}

// The delivery board: managers dispatch every delivery; drivers see theirs and the unassigned
// ones, take them, leave and close them.
class DeliveriesScreen : public ui::Page {
    Q_OBJECT
public:
    DeliveriesScreen(Container& container, Session session, QWidget* parent = nullptr);
    ~DeliveriesScreen() override;

    QList<deliveries::DeliveryCard*> cards() const;
    deliveries::DeliveryCard* card(const QString& orderId) const;
    ui::StateView* state() const { return _state; }

    // The deliveries a session sees, in the list's order.
    static QList<db::Delivery> visibleTo(const Session& session, const QList<db::Delivery>& all);

private:
    void refresh();

    Container& _container;
    Session _session;
    QList<db::Delivery> _all;
    QList<db::Driver> _drivers;
    QList<db::DeliveryPartner> _partners;
    ui::StateView* _state;
    QWidget* _driverNote;
    QVBoxLayout* _list;
    std::unique_ptr<ui::KeyedChildren<QString, deliveries::DeliveryCard>> _cards;
};

}  // namespace qv
