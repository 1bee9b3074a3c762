#pragma once

#include "core/data/local/tables.h"

#include <QList>

#include <optional>

namespace qv {

// What a charge stored, for the invoice ticket.
struct ChargeResult {
    db::Invoice invoice;
    QList<db::Payment> payments;
    // The charged lines as read before the charge (their invoice id is still empty here).
    QList<db::OrderItem> items;
    qint64 changeCents = 0;
    qint64 tipCents = 0;
    // Every non-void line of the order is invoiced now; the order is "pagado".
    bool fullyPaid = false;
    // The print job that stands for the invoice ticket until it is prepared, when one was owed.
    std::optional<qint64> ticketJobId;

    bool operator==(const ChargeResult&) const = default;
};

}  // namespace qv
