#pragma once

#include <QString>

#include <stdexcept>

namespace qv {

// Thrown when building an entry needs, directly or through others, the entry itself.
class ProviderCycleError : public std::logic_error {
public:
    explicit ProviderCycleError(const QString& path)
        : std::logic_error(("Provider cycle: " + path).toStdString()), _path(path) {}
    // The entries of the cycle joined with " -> ", starting and ending with the same one.
    const QString& path() const { return _path; }

private:
    QString _path;
};

}  // namespace qv
