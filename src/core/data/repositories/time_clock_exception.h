#pragma once

#include "core/async/own_error.h"

namespace qv {

// A refused clock-in or clock-out; the screen shows `message` unchanged.
class TimeClockException : public OwnError {
public:
    explicit TimeClockException(const QString& message) : OwnError(message), message(message) {}

    static const QString alreadyClockedIn;  // "Ya marcaste tu entrada."
    static const QString notClockedIn;      // "No tienes una entrada marcada."

    const QString message;
};

}  // namespace qv
