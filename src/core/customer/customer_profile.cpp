/*
 * Converts the customer's profile from the server's JSON and to a stored form that uses the same
 * keys, so fromJson can read both.
 */
#include "core/customer/customer_profile.h"

#include "core/customer/customer_json.h"

namespace qv {

using namespace customer_json;

CustomerProfile CustomerProfile::fromJson(const Json& j) {
    CustomerProfile p;
    p.name = json::requireString(j, "name");
    p.phone = textOr(j, "phone", {});
    p.points = intOr(j, "points", 0);
    // The stored form has no "loyalty" key, so a profile read back from it has an empty list.
    for (const Json& m : objectList(j, "loyalty")) {
        p.loyalty.append(LoyaltyMovement{textOr(m, "notes", {}), json::requireInt(m, "points")});
    }
    p.email = blankToNull(json::optString(j, "email"));
    p.hasPassword = boolOr(j, "has_password", true);
    p.providers = textList(j, "providers");
    return p;
}

Json CustomerProfile::toJson() const {
    Json j = Json::object();
    j["name"] = toStd(name);
    j["phone"] = toStd(phone);
    j["points"] = points;
    j["email"] = email ? Json(toStd(*email)) : Json(nullptr);
    j["has_password"] = hasPassword;
    // Set before the loop so that a customer without providers still gets an empty list under the
    // key.
    j["providers"] = Json::array();
    for (const QString& p : providers) j["providers"].push_back(toStd(p));
    return j;
}

CustomerProfile CustomerProfile::copyWith() const {
    CustomerProfile p = *this;
    p.hasPassword = true;
    return p;
}

}  // namespace qv
