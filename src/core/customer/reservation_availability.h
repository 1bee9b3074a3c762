#pragma once

#include "core/util/json.h"

#include <QList>
#include <QString>

namespace qv {

// The free reservation times of a branch for one date and party size.
struct ReservationAvailability {
    QList<QString> timeSlots;  // HH:MM
    qint64 maxParty = 0;
    bool acceptsReservations = false;

    static ReservationAvailability fromJson(const Json& j);
};

}  // namespace qv
