#pragma once

#include <QString>

namespace qv {

// One movement of a customer's loyalty points.
struct LoyaltyMovement {
    QString notes;
    qint64 points = 0;

    friend bool operator==(const LoyaltyMovement&, const LoyaltyMovement&) = default;
};

}  // namespace qv
