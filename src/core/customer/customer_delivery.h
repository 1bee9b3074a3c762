#pragma once

#include "core/util/json.h"

#include <QString>

#include <optional>

namespace qv {

// The delivery of a customer's order.
struct CustomerDelivery {
    QString status;
    qint64 feeCents = 0;
    QString address;
    std::optional<QString> driverName;

    static CustomerDelivery fromJson(const Json& j);
};

}  // namespace qv
