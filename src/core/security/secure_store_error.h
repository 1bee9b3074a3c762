#pragma once

#include <stdexcept>

namespace qv {

// The platform store could not be reached or refused the operation. The text names the
// failure, never the secret.
class SecureStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace qv
