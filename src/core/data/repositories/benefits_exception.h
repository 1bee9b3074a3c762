#pragma once

#include "core/async/own_error.h"

namespace qv {

// A refusal of the benefits repository; the screens show the message unchanged.
class BenefitsException : public OwnError {
public:
    explicit BenefitsException(const QString& message) : OwnError(message) {}

    const QString& message() const { return sentence(); }
};

}  // namespace qv
