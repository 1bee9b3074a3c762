#pragma once

// Everything a customer test needs: a container over a real database file, the in-memory secure
// store, the customer server double and a scripted social sign-in.

#include "core/data/local/settings_keys.h"
#include "core/data/local/settings_store.h"
#include "core/providers/core_providers.h"
#include "core/providers/customer_providers.h"
#include "core/security/memory_secure_store.h"
#include "support/await.h"
#include "support/customer_server.h"
#include "support/fake_social_sign_in.h"
#include "support/test_database.h"
#include "support/wait.h"

#include <memory>
#include <stdexcept>

namespace qv::test {

class CustomerTestEnv {
public:
    // `extra`: further providers a test replaces (a URL launcher, for instance).
    explicit CustomerTestEnv(std::vector<ProviderOverride> extra = {})
        : sharedDb(database.db.get(), [](db::AppDatabase*) {}), container(overrides(std::move(extra))) {}

    db::SettingsStore& settings() { return container.read(settingsProvider); }
    void set(const char* key, const QString& value) { await(settings().write(QString::fromLatin1(key), value)); }
    std::optional<QString> get(const char* key) { return await(settings().read(QString::fromLatin1(key))); }
    // Points the terminal at the double for a branch (and optionally a table).
    void configure(const QString& branch = QStringLiteral("CEN")) {
        set(keys::serverUrl, server.baseUrl());
        set(keys::customerBranch, branch);
    }
    void signIn() {
        await(secrets->write(QString::fromLatin1(keys::secureCustomerToken), QStringLiteral("cust-token")));
        set(keys::customerProfile, dumpJson(CustomerServer::sampleProfile()));
    }
    CustomerConfigNotifier& config() { return container.notifier(customerConfigProvider); }
    CustomerAccountNotifier& account() { return container.notifier(customerAccountProvider); }
    // Waits until the account has settled (not loading).
    std::optional<CustomerProfile> settledAccount() {
        if (!waitUntil([&] { return !container.read(customerAccountProvider).isLoading(); }))
            throw std::runtime_error("the account never settled");
        const auto* v = container.read(customerAccountProvider).valueOrNull();
        return v ? *v : std::nullopt;
    }
    std::optional<CustomerConfig> settledConfig() {
        if (!waitUntil([&] { return !container.read(customerConfigProvider).isLoading(); }))
            throw std::runtime_error("the configuration never settled");
        const auto* v = container.read(customerConfigProvider).valueOrNull();
        return v ? *v : std::nullopt;
    }

private:
    std::vector<ProviderOverride> overrides(std::vector<ProviderOverride> extra) {
        extra.push_back(databaseProvider.overrideWithValue(sharedDb));
        extra.push_back(secureStoreProvider.overrideWithValue(secrets));
        extra.push_back(socialSignInProvider.overrideWithValue(social));
        return extra;
    }

public:
    CustomerServer server;
    TestDatabase database;
    std::shared_ptr<db::AppDatabase> sharedDb;
    std::shared_ptr<MemorySecureStore> secrets = std::make_shared<MemorySecureStore>();
    std::shared_ptr<FakeSocialSignIn> social = std::make_shared<FakeSocialSignIn>();
    Container container;
};

}  // namespace qv::test
