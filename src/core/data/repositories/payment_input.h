#pragma once

#include <QString>

#include <optional>

namespace qv {

// One payment as the cashier entered it.
struct PaymentInput {
    qint64 methodId = 0;
    qint64 amountCents = 0;  // the part of the invoice this payment covers
    std::optional<qint64> receivedCents;  // cash handed over, when entered
    QString reference;                    // voucher, authorisation or transfer reference; may be empty

    bool operator==(const PaymentInput&) const = default;
};

}  // namespace qv
