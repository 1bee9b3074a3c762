/*
 * Reads the server's recovery answer, with "email" as the fallback channel, the same as the
 * member's default.
 */
#include "core/customer/password_recovery.h"

#include "core/customer/customer_json.h"

namespace qv {

PasswordRecovery PasswordRecovery::fromJson(const Json& j) {
    PasswordRecovery r;
    r.message = customer_json::textOr(j, "message", {});
    r.channel = customer_json::textOr(j, "channel", QStringLiteral("email"));
    return r;
}

}  // namespace qv
