#pragma once

#include "core/security/secure_store.h"

#include <QHash>

namespace qv {

// Keeps secrets in memory only; for tests and for builds without a platform store.
class MemorySecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // Synchronous view for tests.
    bool contains(const QString& key) const { return _values.contains(key); }
    std::optional<QString> value(const QString& key) const;

private:
    QHash<QString, QString> _values;
};

}  // namespace qv
