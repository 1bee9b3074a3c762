#pragma once

#include "core/security/secure_store.h"

namespace qv {

// The platform store through qtkeychain: Windows Credential Manager, the Secret Service on
// Linux. Never falls back to plain-text storage when no platform store is available.
class KeychainSecureStore : public SecureStore {
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("Quenvira"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    const QString& service() const { return _service; }

private:
    QString _service;
};

}  // namespace qv
