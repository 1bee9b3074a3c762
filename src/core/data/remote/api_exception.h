#pragma once

#include "core/async/own_error.h"

#include <QString>

#include <optional>

namespace qv {

// The one error of the server clients: a Spanish message the screens show unchanged, whether
// any answer arrived, and the HTTP status of an error answer.
class ApiException : public OwnError {
public:
    ApiException(QString message, bool offline, std::optional<int> statusCode = std::nullopt);

    const QString& message() const { return sentence(); }
    bool offline() const { return _offline; }
    const std::optional<int>& statusCode() const { return _statusCode; }

    // No server address or access token is stored: no request was made.
    static ApiException notSignedIn();
    // The server could not be reached or did not answer in time.
    static ApiException noAnswer();

private:
    bool _offline;
    std::optional<int> _statusCode;
};

}  // namespace qv
