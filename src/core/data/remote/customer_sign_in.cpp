/*
 * Turns a sign-in answer into a token and a profile, failing when either is missing.
 */
#include "core/data/remote/customer_sign_in.h"

namespace qv {

CustomerSignIn CustomerSignIn::fromJson(const Json& j) {
    CustomerSignIn s;
    s.token = json::requireString(j, "token");
    s.profile = CustomerProfile::fromJson(json::requireObject(j, "customer"));
    return s;
}

}  // namespace qv
