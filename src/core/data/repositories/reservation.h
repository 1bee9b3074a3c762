#pragma once

#include "core/util/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qv {

// A coming reservation of the branch, as the server keeps it in the "reservations" setting.
struct Reservation {
    qint64 id = 0;
    QString code;
    QString name;
    std::optional<QString> phone;
    qint64 partySize = 0;
    QDateTime startsAt;  // local time
    QString status;
    std::optional<qint64> tableId;
    std::optional<QString> tableName;
    std::optional<QString> notes;
    std::optional<QString> occasion;

    // "pendiente", "confirmada" or "sentada".
    bool isActive() const;
    // Keys in their fixed order; the start time as UTC text.
    Json toJson() const;
    static Reservation fromJson(const Json& j);

    bool operator==(const Reservation&) const = default;
};

}  // namespace qv
