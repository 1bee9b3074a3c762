#pragma once

#include "core/domain/session_summary.h"

#include <optional>

namespace qv {

// The outcome of a blind close: the session's totals and the cash counted.
struct CloseResult {
    SessionSummary summary;
    qint64 countedCents = 0;
    // The print job that stands for the close report until it is prepared, when one was owed.
    std::optional<qint64> reportJobId;

    // Above zero the drawer holds more than expected, below zero less.
    qint64 differenceCents() const { return countedCents - summary.expectedCashCents(); }

    bool operator==(const CloseResult&) const = default;
};

}  // namespace qv
