/*
 * Reads a tracked order with its lines and, if present, its delivery. The identity, number,
 * channel, status, total, opening time and item list are required, so an answer lacking one is
 * rejected as a whole.
 */
#include "core/customer/customer_order.h"

#include "core/customer/customer_json.h"
#include "core/util/iso_time.h"

namespace qv {

CustomerOrder CustomerOrder::fromJson(const Json& j) {
    CustomerOrder o;
    o.id = json::requireString(j, "id");
    o.discountCents = customer_json::intOr(j, "discount_cents", 0);
    o.couponCode = json::optString(j, "coupon_code");
    // The first read only tests for presence, which keeps the field optional; the text itself is
    // then parsed like opened_at.
    if (json::optString(j, "scheduled_for")) o.scheduledFor = requireIsoTime(j, "scheduled_for");
    o.number = json::requireString(j, "number");
    o.channel = json::requireString(j, "channel");
    o.status = json::requireString(j, "status");
    o.table = json::optString(j, "table");
    if (const Json* d = json::optObject(j, "delivery")) o.delivery = CustomerDelivery::fromJson(*d);
    o.totalCents = json::requireInt(j, "total_cents");
    o.openedAt = requireIsoTime(j, "opened_at");
    for (const Json& item : customer_json::requireObjectList(j, "items")) {
        o.items.append(CustomerOrderItem::fromJson(item));
    }
    return o;
}

}  // namespace qv
