#pragma once

#include "core/util/json.h"

#include <QString>

#include <optional>

namespace qv {

// The server's verdict on one pushed outbox operation.
struct PushResult {
    QString opId;
    bool applied = false;
    std::optional<QString> error;

    // "op_id" must be a text, "error" a text or null; only "status" = "aplicada" counts as applied.
    static PushResult fromJson(const Json& j);

    bool operator==(const PushResult&) const = default;
};

}  // namespace qv
