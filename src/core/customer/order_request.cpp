/*
 * Writes the checkout's order as the JSON body for the server, line by line. Absent optionals are
 * treated in two ways: some keys are sent as null, while the coordinates, coupon and schedule are
 * left out altogether.
 */
#include "core/customer/order_request.h"

#include "core/customer/customer_time.h"

namespace qv {
namespace {
Json textOrNull(const std::optional<QString>& s) { return s ? Json(toStd(*s)) : Json(nullptr); }
}  // namespace

Json OrderRequest::toJson() const {
    Json j = Json::object();
    j["branch_code"] = toStd(branchCode);
    j["channel"] = toStd(channel);
    j["table_token"] = textOrNull(tableToken);
    j["notes"] = textOrNull(notes);
    j["address"] = textOrNull(address);
    j["address_reference"] = textOrNull(addressReference);
    j["delivery_zone_id"] = deliveryZoneId ? Json(*deliveryZoneId) : Json(nullptr);
    // Each coordinate is tested by itself, so a value of 0.0 is still sent and only an absent one
    // drops its key.
    if (latitude) j["latitude"] = *latitude;
    if (longitude) j["longitude"] = *longitude;
    if (couponCode) j["coupon_code"] = toStd(*couponCode);
    if (scheduledFor) j["scheduled_for"] = toStd(isoWithOffset(*scheduledFor));
    Json lines = Json::array();
    for (const OrderRequestLine& l : items) {
        Json line = Json::object();
        line["product_id"] = l.productId;
        line["quantity"] = l.quantity;
        // Set before the loop so that a line without modifiers carries an empty array.
        line["modifier_ids"] = Json::array();
        for (qint64 id : l.modifierIds) line["modifier_ids"].push_back(id);
        line["notes"] = textOrNull(l.notes);
        lines.push_back(std::move(line));
    }
    j["items"] = std::move(lines);
    return j;
}

}  // namespace qv
