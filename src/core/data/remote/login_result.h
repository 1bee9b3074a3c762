#pragma once

#include "core/data/remote/realtime_settings.h"
#include "core/util/json.h"

#include <QString>

#include <optional>

namespace qv {

// What the server answers to a PIN sign-in.
struct LoginResult {
    std::optional<qint64> branchId;
    std::optional<RealtimeSettings> realtime;
    QString token;
    qint64 userId = 0;
    QString userName;
    QString role;  // empty when the server sends none
    QString branchName;
    QString terminalCode;
    qint64 nextOrderNumber = 0;
    std::optional<qint64> tableId;

    // Fails with a JsonTypeError naming the key when a required value is missing or mistyped.
    static LoginResult fromJson(const Json& answer);

    bool operator==(const LoginResult&) const = default;
};

}  // namespace qv
