#pragma once

#include "core/util/json.h"

#include <QString>

namespace qv {

// A delivery zone of the branch: its fee, minimum order and estimated minutes.
struct DeliveryZoneInfo {
    qint64 id = 0;
    QString name;
    qint64 feeCents = 0;
    qint64 minOrderCents = 0;
    qint64 etaMinutes = 0;

    friend bool operator==(const DeliveryZoneInfo&, const DeliveryZoneInfo&) = default;
    static DeliveryZoneInfo fromJson(const Json& j);
};

}  // namespace qv
