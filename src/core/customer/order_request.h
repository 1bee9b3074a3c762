#pragma once

#include "core/util/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace qv {

// One line of an order the customer places.
struct OrderRequestLine {
    qint64 productId = 0;
    qint64 quantity = 1;
    QList<qint64> modifierIds;
    std::optional<QString> notes;
};

// The order the checkout sends; written with the server's key order.
struct OrderRequest {
    std::optional<QString> couponCode;
    std::optional<QDateTime> scheduledFor;
    QString branchCode;
    QString channel;
    QList<OrderRequestLine> items;
    std::optional<QString> tableToken;
    std::optional<QString> notes;
    std::optional<QString> address;
    std::optional<QString> addressReference;
    std::optional<qint64> deliveryZoneId;
    std::optional<double> latitude;
    std::optional<double> longitude;

    Json toJson() const;
};

}  // namespace qv
