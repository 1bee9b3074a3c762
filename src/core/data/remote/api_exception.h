#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace qv {

// The one error of the server clients: a Spanish message the screens show unchanged, whether
// any answer arrived, and the HTTP status of an error answer.
class ApiException : public std::exception {
public:
    ApiException(QString message, bool offline, std::optional<int> statusCode = std::nullopt);

    const QString& message() const { return _message; }
    bool offline() const { return _offline; }
    const std::optional<int>& statusCode() const { return _statusCode; }

    const char* what() const noexcept override { return _what.c_str(); }

    // No server address or access token is stored: no request was made.
    static ApiException notSignedIn();
    // The server could not be reached or did not answer in time.
    static ApiException noAnswer();

private:
    QString _message;
    bool _offline;
    std::optional<int> _statusCode;
    std::string _what;
};

}  // namespace qv
