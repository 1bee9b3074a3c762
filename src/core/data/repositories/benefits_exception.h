#pragma once

#include <QString>

#include <exception>
#include <string>

namespace qv {

// A refusal of the benefits repository; the screens show the message unchanged.
class BenefitsException : public std::exception {
public:
    explicit BenefitsException(QString message) : _message(std::move(message)), _what(_message.toStdString()) {}

    const QString& message() const { return _message; }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QString _message;
    std::string _what;
};

}  // namespace qv
