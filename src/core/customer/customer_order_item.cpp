/*
 * Reads one order line, keeping the product and modifier ids that reorderLines later matches
 * against the menu.
 */
#include "core/customer/customer_order_item.h"

#include "core/customer/customer_json.h"

namespace qv {

CustomerOrderItem CustomerOrderItem::fromJson(const Json& j) {
    CustomerOrderItem i;
    i.productId = json::optInt(j, "product_id");
    i.modifierIds = customer_json::intList(j, "modifier_ids");
    i.name = json::requireString(j, "name");
    i.quantity = json::requireNumber(j, "quantity");
    i.status = json::requireString(j, "status");
    i.modifiers = customer_json::textList(j, "modifiers");
    i.notes = json::optString(j, "notes");
    // The total is not kept; the call only makes an integer total mandatory.
    json::requireInt(j, "total_cents");
    return i;
}

}  // namespace qv
