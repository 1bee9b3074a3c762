#pragma once

#include "core/async/own_error.h"

#include <QString>

namespace qv {

// A ticket that could not be handed to its printer; the message is shown and stored unchanged.
class PrintException : public OwnError {
public:
    explicit PrintException(const QString& message);

    const QString& message() const { return sentence(); }
};

}  // namespace qv
