#pragma once

#include <QString>

#include <exception>
#include <string>

namespace qv {

// A refused clock-in or clock-out; the screen shows `message` unchanged.
class TimeClockException : public std::exception {
public:
    explicit TimeClockException(QString message) : message(std::move(message)), _what(this->message.toStdString()) {}
    const char* what() const noexcept override { return _what.c_str(); }

    static const QString alreadyClockedIn;  // "Ya marcaste tu entrada."
    static const QString notClockedIn;      // "No tienes una entrada marcada."

    const QString message;

private:
    std::string _what;
};

}  // namespace qv
