#include "core/security/keychain_secure_store.h"
#include "core/security/memory_secure_store.h"
#include "core/security/secure_store_error.h"
#include "support/await.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QUuid>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

TEST(MemorySecureStore, ReadsWritesAndRemoves) {
    MemorySecureStore store;
    EXPECT_EQ(await(store.read("token")), std::nullopt);
    await(store.write("token", "abc"));
    await(store.write("token", ""));
    EXPECT_EQ(await(store.read("token")), QString(""));
    await(store.remove("token"));
    await(store.remove("token"));
    EXPECT_FALSE(store.contains("token"));
}

// Whether or not this machine has a platform store, the secret must either round-trip through
// it or fail loudly; it must never land in a plain settings file.
TEST(KeychainSecureStore, RoundTripsOrFailsWithoutPlainTextFallback) {
    const QString service = "quenvira-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    KeychainSecureStore store(service);
    bool stored = false;
    try {
        await(store.write("token", "s3cr3t"));
        stored = true;
    } catch (const SecureStoreError& e) {
        EXPECT_EQ(std::string(e.what()).find("s3cr3t"), std::string::npos);
    }
    if (stored) {
        EXPECT_EQ(await(store.read("token")), QString("s3cr3t"));
        await(store.remove("token"));
        EXPECT_EQ(await(store.read("token")), std::nullopt);
    } else {
        EXPECT_THROW(await(store.read("token")), SecureStoreError);
    }
    // qtkeychain's plain-text fallback would keep the entry in QSettings under the service name.
    QSettings fallback(QCoreApplication::organizationName(), service);
    EXPECT_TRUE(fallback.allKeys().isEmpty());
    EXPECT_FALSE(QFile::exists(fallback.fileName()));
}
