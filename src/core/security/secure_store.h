#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace qv {

// The platform's store for secrets (access tokens, the LAN hub key). Values never go to the
// settings table or to any log.
class SecureStore {
public:
    virtual ~SecureStore() = default;

    // Nothing when the entry does not exist; a failure of the store is a SecureStoreError.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing an entry that does not exist is not an error.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

}  // namespace qv
