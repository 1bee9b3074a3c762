#pragma once

#include <QString>

#include <exception>
#include <string>

namespace qv {

// A till rule the cashier broke; the till screens show `message` unchanged.
class CashierException : public std::exception {
public:
    explicit CashierException(QString message) : message(std::move(message)), _what(this->message.toStdString()) {}
    const char* what() const noexcept override { return _what.c_str(); }

    const QString message;

private:
    std::string _what;
};

}  // namespace qv
