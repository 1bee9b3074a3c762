// A desktop without its secret store (no keyring service running): every screen that needs it
// says so in one Spanish sentence, and nothing falls back to keeping secrets elsewhere.
#include "core/util/json.h"
#include "core/data/local/settings_keys.h"
#include "core/providers/shell_providers.h"
#include "core/security/secure_store_error.h"
#include "features/customer/customer_entry_screen.h"
#include "features/customer/customer_home_screen.h"
#include "features/customer/customer_setup_form.h"
#include "features/start/start_screen.h"
#include "support/app_window.h"
#include "support/await.h"
#include "support/customer_server.h"
#include "ui/kit/button.h"
#include "ui/kit/text_field.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::features;

namespace {

// The store as qtkeychain reports it when the Secret Service is not there: every call fails.
class UnavailableSecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        throw SecureStoreError("secure store read of \"" + key.toStdString() + "\" failed (7): no secret service");
    }
    QCoro::Task<void> write(QString key, QString) override {
        throw SecureStoreError("secure store write of \"" + key.toStdString() + "\" failed (7): no secret service");
    }
    QCoro::Task<void> remove(QString key) override {
        throw SecureStoreError("secure store remove of \"" + key.toStdString() + "\" failed (7): no secret service");
    }
};

QString storeMissing() { return SecureStoreError("any").message(); }

class SecureStoreUnavailable : public ::testing::Test {
protected:
    customer::CustomerEntryScreen* openCustomerModule() {
        app = std::make_unique<test::AppWindow>(shell);
        auto* start = app->waitForRoot<StartScreen>();
        if (!start) return nullptr;
        QTest::mouseClick(start->customerButton(), Qt::LeftButton);
        if (!test::waitUntil([&] { return qobject_cast<customer::CustomerEntryScreen*>(app->root->navigator()->top()); }))
            return nullptr;
        return qobject_cast<customer::CustomerEntryScreen*>(app->root->navigator()->top());
    }
    // Nothing of the session, the customer or the store's detail ended up in the settings.
    void expectNoSecretInSettings() {
        for (const char* key : {keys::secureToken, keys::secureCustomerToken, keys::secureCustomerPassword}) {
            EXPECT_EQ(test::await(shell.settings().read(QString::fromLatin1(key))), std::nullopt) << key;
        }
    }

    test::CustomerServer server;
    test::ShellContainer shell{{secureStoreProvider.overrideWithValue(std::make_shared<UnavailableSecureStore>())}};
    std::unique_ptr<test::AppWindow> app;
};

}  // namespace

TEST(SecureStoreErrorText, OneSpanishSentenceWithTheDetailKeptApart) {
    const SecureStoreError error("secure store read of \"token\" failed (7): org.freedesktop.secrets missing");
    EXPECT_TRUE(error.message().startsWith(QStringLiteral("El almacén seguro ")));
    EXPECT_TRUE(error.message().endsWith(QLatin1Char('.')));
    EXPECT_FALSE(error.message().contains(QStringLiteral("freedesktop")));
    EXPECT_EQ(error.message(), QString::fromUtf8(error.what()));
    EXPECT_EQ(error.detail(), "secure store read of \"token\" failed (7): org.freedesktop.secrets missing");
}

// "Ver el menú" on a terminal with no customer set up: the form is usable again and the message
// bar says the store is missing and what to do.
TEST_F(SecureStoreUnavailable, CustomerSetupSaysSo) {
    auto* entry = openCustomerModule();
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<customer::CustomerSetupForm*>(entry->current()); }));
    auto* form = qobject_cast<customer::CustomerSetupForm*>(entry->current());
    form->urlField()->setText(server.baseUrl());
    form->branchField()->setText(QStringLiteral("CEN"));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !app->message().isEmpty(); }));
    EXPECT_EQ(app->message(), storeMissing());
    EXPECT_TRUE(test::waitUntil([&] { return form->saveButton()->isEnabled(); }));
    EXPECT_EQ(form->saveButton()->text(), QStringLiteral("Ver el menú"));
    expectNoSecretInSettings();
    app->screenshots(QStringLiteral("customer_setup_secure_store_unavailable"));
}

// A customer module set up earlier, when the store worked: the menu page says it in place of
// the menu, not the general "could not load" text.
TEST_F(SecureStoreUnavailable, CustomerMenuSaysSo) {
    test::await(shell.settings().write(keys::serverUrl, server.baseUrl()));
    test::await(shell.settings().write(keys::customerBranch, QStringLiteral("CEN")));
    auto* entry = openCustomerModule();
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(test::waitUntil([&] {
        auto* home = qobject_cast<customer::CustomerHomeScreen*>(entry->current());
        return home && !home->failureText().isEmpty();
    }));
    EXPECT_EQ(qobject_cast<customer::CustomerHomeScreen*>(entry->current())->failureText(), storeMissing());
    app->screenshots(QStringLiteral("customer_menu_secure_store_unavailable"));
}

// A staff session saved while the store worked: the start screen, with the reason on the
// message bar instead of a silent sign-out.
TEST_F(SecureStoreUnavailable, SavedStaffSessionSaysSo) {
    Session saved;
    saved.role = AppRole::mesero;
    saved.displayName = QStringLiteral("Ana López");
    saved.userId = 7;
    saved.terminalCode = QStringLiteral("C1");
    test::await(shell.settings().write(keys::session, dumpJson(saved.toJson())));
    app = std::make_unique<test::AppWindow>(shell);
    ASSERT_NE(app->waitForRoot<StartScreen>(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !app->message().isEmpty(); }));
    EXPECT_EQ(app->message(), storeMissing());
    EXPECT_FALSE(shell->read(sessionProvider).has_value());
}

// Nobody signed in: the start screen does not touch the store, so nothing is said and the
// demonstration stays available.
TEST_F(SecureStoreUnavailable, NobodySignedInSaysNothing) {
    app = std::make_unique<test::AppWindow>(shell);
    ASSERT_NE(app->waitForRoot<StartScreen>(), nullptr);
    // The saved session is known: a failure to restore it would have been said with it.
    ASSERT_TRUE(test::waitUntil([&] { return !shell->read(savedSessionProvider).isLoading(); }));
    EXPECT_EQ(app->message(), QString());
}
