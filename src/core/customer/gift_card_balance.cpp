/*
 * Reads a gift card's balance, preferring whole cents over a decimal amount.
 */
#include "core/customer/gift_card_balance.h"

#include "core/customer/customer_json.h"

#include <cmath>

namespace qv {

GiftCardBalance GiftCardBalance::fromJson(const Json& j) {
    GiftCardBalance g;
    g.code = json::requireString(j, "code");
    if (auto cents = json::optInt(j, "balance_cents")) {
        g.balanceCents = *cents;
    } else {
        // Rounding matters: 19.99 * 100 falls just under 1999 in binary and truncation would lose
        // a cent.
        g.balanceCents = std::llround(json::optNumber(j, "balance").value_or(0) * 100);
    }
    // Usable unless the server sends a literal false.
    g.usable = customer_json::strictFalse(j, "usable");
    g.expiresOn = customer_json::optDate(j, "expires_on");
    g.message = json::optString(j, "message");
    return g;
}

}  // namespace qv
