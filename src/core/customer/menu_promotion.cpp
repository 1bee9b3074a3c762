/*
 * Builds a promotion from the server's JSON, handing the reader an empty text or zero as each
 * field's fallback.
 */
#include "core/customer/menu_promotion.h"

#include "core/customer/customer_json.h"

namespace qv {

MenuPromotion MenuPromotion::fromJson(const Json& j) {
    MenuPromotion p;
    p.name = customer_json::textOr(j, "name", {});
    p.label = customer_json::textOr(j, "label", {});
    p.minSubtotalCents = customer_json::intOr(j, "min_subtotal_cents", 0);
    return p;
}

}  // namespace qv
