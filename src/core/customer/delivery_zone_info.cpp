/*
 * Reads one delivery zone without defaults: all five fields are required, so an incomplete zone
 * also fails the menu being read.
 */
#include "core/customer/delivery_zone_info.h"

namespace qv {

DeliveryZoneInfo DeliveryZoneInfo::fromJson(const Json& j) {
    DeliveryZoneInfo z;
    z.id = json::requireInt(j, "id");
    z.name = json::requireString(j, "name");
    z.feeCents = json::requireInt(j, "fee_cents");
    z.minOrderCents = json::requireInt(j, "min_order_cents");
    z.etaMinutes = json::requireInt(j, "eta_minutes");
    return z;
}

}  // namespace qv
