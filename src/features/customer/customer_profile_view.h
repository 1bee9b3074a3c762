/*
 * Keeps the profile, orders, menu and reservations in separate members, so each can be pending,
 * present or failed on its own, and settled() sums them up. Loading, reordering and cancelling are
 * coroutines, so their effects may come after the call has returned.
 */
#pragma once

#include "core/customer/customer_config.h"
#include "core/customer/customer_menu.h"
#include "core/customer/customer_order.h"
#include "core/customer/customer_profile.h"
#include "core/customer/customer_reservation.h"
#include "core/di/async_value.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace qv {
class Container;
}

namespace qv::customer {

// The signed-in customer's account: points, quick actions, reservations, orders with ordering
// again, point movements, security and signing out.
class CustomerProfileView : public QWidget {
    Q_OBJECT
public:
    CustomerProfileView(Container& container, CustomerConfig config, CustomerProfile profile, QWidget* parent = nullptr);

    // Every text shown, for tests.
    QStringList texts() const;
    // An empty optional means no list is held; a customer without orders has a list of length
    // zero.
    const std::optional<QList<CustomerOrder>>& orders() const { return _orders; }
    // Everything it loads has arrived (or failed).
    bool settled() const {
        // The optionals are tested, not their contents: an empty order list counts as arrived, and
        // so does an error text.
        return (_orders || _ordersError) && !_menu.isLoading() && !_reservations.isLoading();
    }

    QCoro::Task<void> load();
    // Taken by value, so the coroutine owns its order across suspensions.
    QCoro::Task<void> reorder(CustomerOrder order);
    QCoro::Task<void> cancelReservation(CustomerReservation reservation);

private:
    void _rebuild();
    QWidget* _reservationCard(const CustomerReservation& r);
    QWidget* _orderCard(const CustomerOrder& o);
    void _openReservation();

    // Held by reference: the container must outlive the view.
    Container& _container;
    CustomerConfig _config;
    CustomerProfile _profile;
    std::optional<CustomerProfile> _fresh;
    std::optional<QList<CustomerOrder>> _orders;
    std::optional<QString> _ordersError;
    AsyncValue<CustomerMenu> _menu = AsyncValue<CustomerMenu>::loading();
    AsyncValue<QList<CustomerReservation>> _reservations = AsyncValue<QList<CustomerReservation>>::loading();
    QVBoxLayout* _column;
};

}  // namespace qv::customer
