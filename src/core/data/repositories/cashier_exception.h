#pragma once

#include "core/async/own_error.h"

#include <optional>

namespace qv {

// The payment of a charge a refusal is about, by its place in the payments sent, and which of its
// fields; the checkout puts the cursor there.
struct RefusedPayment {
    enum Field { Reference, Received };
    int index = 0;
    Field field = Reference;
    bool operator==(const RefusedPayment&) const = default;
};

// A till rule the cashier broke; the till screens show `message` unchanged.
class CashierException : public OwnError {
public:
    explicit CashierException(const QString& message, std::optional<RefusedPayment> payment = std::nullopt)
        : OwnError(message), message(message), payment(payment) {}

    const QString message;
    const std::optional<RefusedPayment> payment;
};

}  // namespace qv
