#pragma once

#include "core/async/own_error.h"

#include <string>

namespace qv {

// The platform store could not be reached or refused the operation. Its message is the sentence
// the screens show; `detail` says what failed, for the log, never the secret.
class SecureStoreError : public OwnError {
public:
    explicit SecureStoreError(std::string detail);

    const QString& message() const { return sentence(); }
    std::string detail() const override { return _detail; }

private:
    std::string _detail;
};

}  // namespace qv
