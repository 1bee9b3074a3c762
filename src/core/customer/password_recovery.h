#pragma once

#include "core/util/json.h"

#include <QString>

namespace qv {

// How the server will let the customer recover the password.
struct PasswordRecovery {
    QString message;
    QString channel = QStringLiteral("email");

    static PasswordRecovery fromJson(const Json& j);
    bool byEmail() const { return channel == QLatin1String("email"); }
};

}  // namespace qv
