#pragma once

#include "core/util/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qv {

// The till's authorised fiscal invoice range, from the setting "invoice_range".
struct InvoiceRangeInfo {
    qint64 id = 0;
    QString cai;
    QString prefix;
    qint64 rangeStart = 0;
    qint64 rangeEnd = 0;
    qint64 nextNumber = 0;
    // Last day the range may be used, in local time. A bare date is local midnight; a date-time
    // with a zone offset is converted to local time, so its date is the local date of that instant.
    QDateTime deadline;

    // All seven keys are required; a missing key or a value of another type throws JsonTypeError.
    static InvoiceRangeInfo fromJson(const Json& json);

    // The prefix followed by the number zero-filled to 8 digits; longer numbers are written whole.
    QString format(qint64 number) const;

    // Keys in the stored order; "next_number" is `nextNumber` when given, "deadline" the date alone.
    Json toJson(std::optional<qint64> nextNumber = std::nullopt) const;

    bool operator==(const InvoiceRangeInfo&) const = default;
};

}  // namespace qv
