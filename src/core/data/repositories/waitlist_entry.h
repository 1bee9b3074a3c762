#pragma once

#include "core/util/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qv {

// A party waiting for a table without a reservation; kept in the "waitlist" setting.
struct WaitlistEntry {
    QString id;
    QString name;
    std::optional<QString> phone;
    qint64 partySize = 0;
    qint64 quotedMinutes = 15;
    QString status;
    std::optional<QString> notes;
    QDateTime createdAt;  // local time

    // "esperando" or "avisado".
    bool isWaiting() const;
    // Keys in their fixed order; the creation time as UTC text.
    Json toJson() const;
    static WaitlistEntry fromJson(const Json& j);

    bool operator==(const WaitlistEntry&) const = default;
};

}  // namespace qv
