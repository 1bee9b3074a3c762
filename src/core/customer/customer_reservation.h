#pragma once

#include "core/util/json.h"

#include <QDate>
#include <QString>

#include <optional>

namespace qv {

// A reservation the customer made.
struct CustomerReservation {
    QString code;
    QString status;
    QString statusLabel;
    std::optional<QString> name;
    int partySize = 0;
    QDate date;
    QString time;  // HH:MM as the server wrote it
    std::optional<QString> table;

    static CustomerReservation fromJson(const Json& j);
    bool cancellable() const;
};

}  // namespace qv
