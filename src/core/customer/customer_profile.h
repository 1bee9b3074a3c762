#pragma once

#include "core/customer/loyalty_movement.h"
#include "core/util/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

// The signed-in customer as the server describes them.
struct CustomerProfile {
    QString name;
    QString phone;
    qint64 points = 0;
    QList<LoyaltyMovement> loyalty;
    std::optional<QString> email;
    bool hasPassword = true;
    QList<QString> providers;

    friend bool operator==(const CustomerProfile&, const CustomerProfile&) = default;

    static CustomerProfile fromJson(const Json& j);
    // Stored form: the loyalty movements are left out.
    Json toJson() const;
    bool needsPhone() const { return phone.trimmed().isEmpty(); }
    // The same profile marked as having a password.
    CustomerProfile copyWith() const;
};

}  // namespace qv
