#pragma once

#include <QString>

#include <stdexcept>
#include <string>

namespace qv {

// An error of the system's own: it carries the one Spanish sentence a screen shows for it. what()
// holds the same sentence in UTF-8; `detail` is what the log says of it.
class OwnError : public std::runtime_error {
public:
    explicit OwnError(const QString& sentence) : std::runtime_error(sentence.toStdString()), _sentence(sentence) {}
    explicit OwnError(const char* sentence) : OwnError(QString::fromUtf8(sentence)) {}

    const QString& sentence() const { return _sentence; }
    virtual std::string detail() const { return what(); }

private:
    QString _sentence;
};

}  // namespace qv
