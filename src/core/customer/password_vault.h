#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace qv {

// The customer's current password, kept on this device only.
class PasswordVault {
public:
    virtual ~PasswordVault() = default;
    virtual QCoro::Task<std::optional<QString>> read() = 0;
    virtual QCoro::Task<void> write(QString password) = 0;
    virtual QCoro::Task<void> remove() = 0;
};

}  // namespace qv
