#pragma once

#include "core/util/json.h"

#include <QString>

namespace qv {

// How the realtime client reaches the branch's event socket; kept as the setting "realtime".
struct RealtimeSettings {
    QString key;
    qint64 port = 0;
    QString scheme;

    // All three keys are required.
    static RealtimeSettings fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const RealtimeSettings&) const = default;
};

}  // namespace qv
