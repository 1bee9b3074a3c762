/*
 * Builds the coupon verdict from the server's JSON; code, label and message stay optional, and 0
 * is the fallback for the discount.
 */
#include "core/customer/coupon_check.h"

#include "core/customer/customer_json.h"

namespace qv {

CouponCheck CouponCheck::fromJson(const Json& j) {
    CouponCheck c;
    c.valid = customer_json::strictTrue(j, "valid");
    c.code = json::optString(j, "code");
    c.label = json::optString(j, "label");
    c.discountCents = customer_json::intOr(j, "discount_cents", 0);
    c.message = json::optString(j, "message");
    json::optString(j, "category");
    return c;
}

}  // namespace qv
