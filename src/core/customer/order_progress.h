#pragma once

#include "core/customer/customer_delivery.h"
#include "core/customer/customer_order.h"

#include <QList>
#include <QString>

namespace qv {

// One step of an order's timeline.
struct OrderStep {
    QString title;
    QString icon;
    QString caption;

    friend bool operator==(const OrderStep&, const OrderStep&) = default;
};

// Where an order stands: its steps (by channel), the current one, and whether it was cancelled.
struct OrderProgress {
    bool cancelled = false;
    int current = 0;
    QList<OrderStep> steps;
};

OrderProgress orderProgress(const CustomerOrder& order);
// "Carlos va en camino", "Pedido entregado", ...
QString customerDeliveryLabel(const CustomerDelivery& delivery);

}  // namespace qv
