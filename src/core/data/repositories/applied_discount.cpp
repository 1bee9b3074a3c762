/*
 * Moves a discount between its struct and JSON, using the same keys both ways. An absent percent
 * or beneficiary name is written as null, so the keys are there even when the value is not.
 */
#include "core/data/repositories/applied_discount.h"

namespace qv {

bool AppliedDiscount::isSenior() const { return kind == "tercera_edad" || kind == "cuarta_edad"; }

Json AppliedDiscount::toJson() const {
    Json j = Json::object();
    j["id"] = toStd(id);
    j["kind"] = toStd(kind);
    j["label"] = toStd(label);
    j["percent"] = percent ? Json(*percent) : Json(nullptr);
    j["amount_cents"] = amountCents;
    Json shares = Json::object();
    for (auto it = itemShares.cbegin(); it != itemShares.cend(); ++it) shares[toStd(it.key())] = it.value();
    j["item_shares"] = shares;
    j["beneficiary_name"] = beneficiaryName ? Json(toStd(*beneficiaryName)) : Json(nullptr);
    return j;
}

AppliedDiscount AppliedDiscount::fromJson(const Json& j) {
    if (!j.is_object()) throw JsonTypeError("a discount must be an object");
    AppliedDiscount d;
    d.id = json::requireString(j, "id");
    d.kind = json::requireString(j, "kind");
    d.label = json::requireString(j, "label");
    d.percent = json::optNumber(j, "percent");
    d.amountCents = json::requireInt(j, "amount_cents");
    // A missing or null "item_shares" leaves the map empty, whereas another non-object value
    // rejects the whole discount.
    auto shares = j.find("item_shares");
    if (shares != j.end() && !shares->is_null()) {
        if (!shares->is_object()) throw JsonTypeError("\"item_shares\" must be an object or null");
        for (auto it = shares->begin(); it != shares->end(); ++it) {
            if (!it.value().is_number()) throw JsonTypeError("\"item_shares\" values must be numbers");
            // Any number is taken, cut to a whole number of cents.
            const qint64 cents = it.value().is_number_integer() ? it.value().get<qint64>()
                                                                : static_cast<qint64>(it.value().get<double>());
            // The cast drops the fraction toward zero: 250.9 is kept as 250 and -250.9 as -250.
            // Shares are not checked here against amount_cents.
            d.itemShares.insert(fromStd(it.key()), cents);
        }
    }
    d.beneficiaryName = json::optString(j, "beneficiary_name");
    return d;
}

}  // namespace qv
