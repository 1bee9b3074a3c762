#pragma once

#include "core/data/repositories/session_summary.h"

namespace qv {

// The outcome of a blind close: the session's totals and the cash counted.
struct CloseResult {
    SessionSummary summary;
    qint64 countedCents = 0;

    // Above zero the drawer holds more than expected, below zero less.
    qint64 differenceCents() const { return countedCents - summary.expectedCashCents(); }

    bool operator==(const CloseResult&) const = default;
};

}  // namespace qv
