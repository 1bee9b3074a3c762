#pragma once

#include <QString>

#include <stdexcept>
#include <string>

namespace qv {

// The platform store could not be reached or refused the operation. Its message is the sentence
// the screens show; `detail` says what failed, for the log, never the secret.
class SecureStoreError : public std::runtime_error {
public:
    explicit SecureStoreError(std::string detail);

    QString message() const;
    const std::string& detail() const { return _detail; }

private:
    std::string _detail;
};

}  // namespace qv
