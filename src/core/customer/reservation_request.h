#pragma once

#include "core/util/json.h"

#include <QString>

#include <optional>

namespace qv {

// A reservation the customer asks for.
struct ReservationRequest {
    QString branchCode;
    QString name;
    QString phone;
    int partySize = 0;
    QString date;
    QString time;
    std::optional<QString> email;
    std::optional<QString> occasion;
    std::optional<QString> notes;

    Json toJson() const;
};

}  // namespace qv
