/*
 * Reads an order's delivery, where only the status is mandatory: the fee falls back to 0 and the
 * address to empty text.
 */
#include "core/customer/customer_delivery.h"

#include "core/customer/customer_json.h"

namespace qv {

CustomerDelivery CustomerDelivery::fromJson(const Json& j) {
    CustomerDelivery d;
    d.status = json::requireString(j, "status");
    d.feeCents = customer_json::intOr(j, "fee_cents", 0);
    d.address = customer_json::textOr(j, "address", {});
    d.driverName = json::optString(j, "driver_name");
    return d;
}

}  // namespace qv
