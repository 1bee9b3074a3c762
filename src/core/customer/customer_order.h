/*
 * Holds one order as read from the server, with its lines and optional delivery nested inside, for
 * the status texts and for ordering again.
 */
#pragma once

#include "core/customer/customer_delivery.h"
#include "core/customer/customer_order_item.h"
#include "core/util/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace qv {

// A customer's order as the server tracks it.
struct CustomerOrder {
    QString id;
    qint64 discountCents = 0;
    std::optional<QString> couponCode;
    std::optional<QDateTime> scheduledFor;  // local time
    QString number;
    QString channel;
    QString status;
    std::optional<QString> table;
    // Empty unless the server sent a delivery object.
    std::optional<CustomerDelivery> delivery;
    qint64 totalCents = 0;
    QDateTime openedAt;
    QList<CustomerOrderItem> items;

    static CustomerOrder fromJson(const Json& j);
};

}  // namespace qv
