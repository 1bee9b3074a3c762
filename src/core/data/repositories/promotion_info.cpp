/*
 * Builds a promotion from a JSON object and throws when given any other kind of value.
 */
#include "core/data/repositories/promotion_info.h"

namespace qv {

PromotionInfo PromotionInfo::fromJson(const Json& j) {
    if (!j.is_object()) throw JsonTypeError("a promotion must be an object");
    PromotionInfo p;
    p.id = json::requireInt(j, "id");
    p.code = json::optString(j, "code");
    p.name = json::requireString(j, "name");
    p.label = json::requireString(j, "label");
    p.kind = json::requireString(j, "kind");
    p.value = json::requireNumber(j, "value");
    p.categoryId = json::optInt(j, "category_id");
    // An absent minimum becomes 0 cents, so readers need no separate case for it.
    p.minSubtotalCents = json::optInt(j, "min_subtotal_cents").value_or(0);
    return p;
}

}  // namespace qv
