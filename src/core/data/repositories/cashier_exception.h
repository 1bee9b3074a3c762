#pragma once

#include "core/async/own_error.h"

namespace qv {

// A till rule the cashier broke; the till screens show `message` unchanged.
class CashierException : public OwnError {
public:
    explicit CashierException(const QString& message) : OwnError(message), message(message) {}

    const QString message;
};

}  // namespace qv
