/*
 * Runs the customer side of the app against a scripted server and checks what it leaves behind.
 * The customer tests each build a CustomerTestEnv, script answers on a server, await a call
 * through env.config(), env.account() or a provider, and then compare the places that must agree:
 * the settings, the secret store and the settled provider state. Settings written with env.set
 * after the configuration has been built need a reload() before the checks rely on them. The vault
 * test stands apart and needs no environment, just a store that throws.
 */
#include "core/customer/secure_password_vault.h"
#include "core/data/remote/api_exception.h"
#include "core/security/secure_store_error.h"
#include "support/customer_test_env.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// The secret store takes its keys as QString, while env.set and env.get are handed the key
// constants directly, so the secure keys go through here.
QString k(const char* key) { return QString::fromLatin1(key); }

TEST(CustomerConfig, BuiltFromTheStoredSettings) {
    CustomerTestEnv env;
    // Settles the configuration as absent first, so the reload further down has to replace a value
    // that was already built.
    EXPECT_FALSE(env.settledConfig().has_value());

    env.set(keys::serverUrl, env.server.baseUrl());
    env.set(keys::branchCode, QStringLiteral("SUC1"));
    test::await(env.config().reload());
    auto staff = env.settledConfig();
    ASSERT_TRUE(staff.has_value());
    // No customer branch is stored yet, so the staff branch code fills in, and without a table
    // token table mode stays off.
    EXPECT_EQ(staff->branchCode, QStringLiteral("SUC1"));
    EXPECT_FALSE(staff->tableMode());

    env.set(keys::customerBranch, QStringLiteral("CEN"));
    env.set(keys::customerTableToken, QStringLiteral("m5"));
    env.set(keys::customerTableName, QStringLiteral("Mesa 5"));
    test::await(env.config().reload());
    auto table = env.settledConfig();
    ASSERT_TRUE(table.has_value());
    // SUC1 is still stored, yet CEN comes out: the customer branch goes before the staff one.
    EXPECT_EQ(table->branchCode, QStringLiteral("CEN"));
    EXPECT_EQ(table->tableToken, QStringLiteral("m5"));
    EXPECT_TRUE(table->tableMode());
}

TEST(CustomerConfig, SaveStoresTrimmedUpperCasedBranchAndTheTablesBranch) {
    CustomerTestEnv env;
    // Leftovers of an earlier table. Saving without a table has to remove both keys, or the device
    // would stay in table mode.
    env.set(keys::customerTableToken, QStringLiteral("old"));
    env.set(keys::customerTableName, QStringLiteral("Vieja"));
    // Blanks are put around the branch and the address on purpose: "  cen " has to be stored as
    // CEN and the address without its outer blanks. The null last argument means no table.
    test::await(env.config().save(QStringLiteral("  cen "), QStringLiteral(" ") + env.server.baseUrl() + " ", QString()));
    EXPECT_EQ(env.get(keys::serverUrl), env.server.baseUrl());
    EXPECT_EQ(env.get(keys::customerBranch), QStringLiteral("CEN"));
    EXPECT_FALSE(env.get(keys::customerTableToken).has_value());
    EXPECT_FALSE(env.get(keys::customerTableName).has_value());

    // The request path keeps the blank inside "t 7", because save() trims the token at its ends
    // and nowhere else.
    env.server.once("GET", "tables/t 7", ScriptedResponse::json(Json::parse(
        R"({"table": {"name": "Terraza 7", "available": false}, "branch": {"code": "NTE"}})")));
    test::await(env.config().save(QStringLiteral("cen"), env.server.baseUrl(), QStringLiteral(" t 7 ")));
    // The branch typed was cen, but the table's own branch NTE is what gets stored. The table
    // being unavailable does not stop the save.
    EXPECT_EQ(env.get(keys::customerBranch), QStringLiteral("NTE"));
    EXPECT_EQ(env.get(keys::customerTableToken), QStringLiteral("t 7"));
    EXPECT_EQ(env.get(keys::customerTableName), QStringLiteral("Terraza 7"));
    const auto config = env.settledConfig();
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->tableName, QStringLiteral("Terraza 7"));
}

// Runs once over a stored configuration and once over none, because going back means two things:
// the old address is in the settings again, or the key is absent altogether, not merely empty.
TEST(CustomerConfig, FailedTableLookupRestoresTheAddress) {
    for (bool hadAddress : {true, false}) {
        SCOPED_TRACE(hadAddress ? "previous address" : "no previous address");
        CustomerTestEnv env;
        CustomerServer other;
        if (hadAddress) env.configure();
        other.once("GET", "tables/X9", ScriptedResponse::message(404, "No existe."));
        try {
            test::await(env.config().save(QStringLiteral("NTE"), other.baseUrl(), QStringLiteral("X9")));
            // ADD_FAILURE records the failure and carries on, so the stored settings are still
            // checked below.
            ADD_FAILURE() << "expected the lookup to fail";
        } catch (const ApiException& e) {
            EXPECT_EQ(e.statusCode(), 404);
        }
        // Shows that the lookup went to the new address, and that a 404 is not tried again.
        EXPECT_EQ(other.requestsTo("GET", "tables/X9").size(), 1);
        if (hadAddress) {
            EXPECT_EQ(env.get(keys::serverUrl), env.server.baseUrl());
            EXPECT_EQ(env.get(keys::customerBranch), QStringLiteral("CEN"));
        } else {
            EXPECT_FALSE(env.get(keys::serverUrl).has_value());
        }
    }
}

// A session belongs to one server, so its token and password must not outlive a move to another.
// Saving the same address again has to leave them alone.
TEST(CustomerConfig, ChangingTheAddressSignsTheCustomerOutFirst) {
    CustomerTestEnv env;
    env.configure();
    env.signIn();
    // Puts a password next to the token, so the checks below cover both secrets.
    test::await(env.secrets->write(k(keys::secureCustomerPassword), QStringLiteral("Mango-Feliz-42")));
    ASSERT_TRUE(env.settledAccount().has_value());

    // The same address (written differently) keeps the session.
    test::await(env.config().save(QStringLiteral("NTE"), env.server.baseUrl() + QStringLiteral("  "), QString()));
    // The trailing blanks do not count as a new address, and changing the branch from CEN to NTE
    // does not end a session either.
    EXPECT_TRUE(env.secrets->contains(k(keys::secureCustomerToken)));

    CustomerServer other;
    test::await(env.config().save(QStringLiteral("NTE"), other.baseUrl(), QString()));
    // All traces of the customer have to go together: the token, the password, the stored profile
    // and the signed-in state that the provider holds.
    EXPECT_FALSE(env.secrets->contains(k(keys::secureCustomerToken)));
    EXPECT_FALSE(env.secrets->contains(k(keys::secureCustomerPassword)));
    EXPECT_FALSE(env.get(keys::customerProfile).has_value());
    EXPECT_FALSE(env.settledAccount().has_value());
    // Counted over both saves: one here also proves that the first save did not sign out.
    EXPECT_EQ(env.social->signOuts, 1);
}

// The sign-out has to wait for the lookup. If it came first, a mistyped address or table would
// cost the customer the session while the old address stays in use.
TEST(CustomerConfig, FailedLookupOnANewAddressKeepsTheSession) {
    CustomerTestEnv env;
    env.configure();
    env.signIn();
    test::await(env.secrets->write(k(keys::secureCustomerPassword), QStringLiteral("Mango-Feliz-42")));
    ASSERT_TRUE(env.settledAccount().has_value());

    CustomerServer other;
    other.once("GET", "tables/X9", ScriptedResponse::message(404, "No existe."));
    EXPECT_THROW(test::await(env.config().save(QStringLiteral("NTE"), other.baseUrl(), QStringLiteral("X9"))), ApiException);
    // The other server never sees this customer's token.
    EXPECT_FALSE(other.last("GET", "tables/X9").header("Authorization").has_value());
    EXPECT_EQ(env.get(keys::serverUrl), env.server.baseUrl());
    // Compares the values, not just their presence, so a token or password that was rewritten
    // would fail too.
    EXPECT_EQ(env.secrets->value(k(keys::secureCustomerToken)), QStringLiteral("cust-token"));
    EXPECT_EQ(env.secrets->value(k(keys::secureCustomerPassword)), QStringLiteral("Mango-Feliz-42"));
    EXPECT_TRUE(env.get(keys::customerProfile).has_value());
    EXPECT_TRUE(env.settledAccount().has_value());
    EXPECT_EQ(env.social->signOuts, 0);

    // Once the new address answers, the customer of the old one is signed out.
    test::await(env.config().save(QStringLiteral("NTE"), other.baseUrl(), QStringLiteral("5")));
    EXPECT_EQ(env.get(keys::serverUrl), other.baseUrl());
    // The 404 was scripted for X9; table 5 is found, and this time the same move to the other
    // address does end the session.
    EXPECT_FALSE(env.secrets->contains(k(keys::secureCustomerToken)));
    EXPECT_FALSE(env.secrets->contains(k(keys::secureCustomerPassword)));
    EXPECT_FALSE(env.settledAccount().has_value());
}

// A device set up for staff must not be moved to another server from the customer settings, though
// it may still be given a table.
TEST(CustomerConfig, StaffTerminalKeepsItsServerAddress) {
    CustomerTestEnv env;
    env.set(keys::serverUrl, env.server.baseUrl());
    env.set(keys::branchCode, QStringLiteral("SUC1"));
    env.set(keys::terminalCode, QStringLiteral("C1"));
    // Server address, branch and terminal code are all stored at this point, and with them the
    // device counts as a staff terminal.
    EXPECT_TRUE(test::await(env.config().staffTerminal()));
    test::await(env.config().save(QStringLiteral("cen"), QStringLiteral("http://127.0.0.1:1"), QStringLiteral("5")));
    EXPECT_EQ(env.get(keys::serverUrl), env.server.baseUrl());
    // The name comes from a lookup of table 5. It can be known because the request went to the
    // stored address and not to the one passed to save().
    EXPECT_EQ(env.get(keys::customerTableName), QStringLiteral("Mesa 5"));
}

// After each step the stored password has to be the one that opens the current session: typed at
// sign-in, generated at registration, chosen at reset, and gone after logout.
TEST(CustomerAccount, SignInRegisterAndPasswordsKeepTheVaultInStep) {
    CustomerTestEnv env;
    env.configure();
    EXPECT_FALSE(env.settledAccount().has_value());

    test::await(env.account().login(QStringLiteral("  maria@example.com "), QStringLiteral(" clave 1 ")));
    // The login is trimmed, but the password is sent and stored with its blanks, since they are
    // part of it.
    EXPECT_EQ(env.server.last("POST", "login").json()["login"], "maria@example.com");
    EXPECT_EQ(env.server.last("POST", "login").json()["password"], " clave 1 ");
    EXPECT_EQ(env.secrets->value(k(keys::secureCustomerToken)), QStringLiteral("cust-token"));
    EXPECT_EQ(env.secrets->value(k(keys::secureCustomerPassword)), QStringLiteral(" clave 1 "));
    ASSERT_TRUE(env.settledAccount().has_value());

    // The third argument is an email of three blanks. It counts as none, so the key is left out of
    // the request instead of being sent empty.
    const QString generated = test::await(env.account().registerCustomer(" Ana ", " 9999-0000 ", "   "));
    EXPECT_EQ(generated, QStringLiteral("Mango-Feliz-42"));
    EXPECT_FALSE(env.server.last("POST", "register").json().contains("email"));
    EXPECT_EQ(env.secrets->value(k(keys::secureCustomerPassword)), generated);

    test::await(env.account().resetPassword(" 123456 ", " ana ", "nueva-clave"));
    // A reset also signs in: its answer brings a new token, which replaces the one from before.
    EXPECT_EQ(env.secrets->value(k(keys::secureCustomerToken)), QStringLiteral("reset-token"));
    EXPECT_EQ(env.secrets->value(k(keys::secureCustomerPassword)), QStringLiteral("nueva-clave"));

    test::await(env.account().logout());
    EXPECT_FALSE(env.secrets->contains(k(keys::secureCustomerToken)));
    EXPECT_FALSE(env.secrets->contains(k(keys::secureCustomerPassword)));
    EXPECT_FALSE(env.get(keys::customerProfile).has_value());
    EXPECT_FALSE(env.settledAccount().has_value());
}

// Token, password and profile may be written only once the server has accepted the sign-in, so a
// 422 must leave all three absent.
TEST(CustomerAccount, FailedCallChangesNothingStored) {
    CustomerTestEnv env;
    env.configure();
    env.server.once("POST", "login", ScriptedResponse::message(422, "Datos incorrectos."));
    EXPECT_THROW(test::await(env.account().login("ana", "x")), ApiException);
    EXPECT_FALSE(env.secrets->contains(k(keys::secureCustomerToken)));
    EXPECT_FALSE(env.secrets->contains(k(keys::secureCustomerPassword)));
    EXPECT_FALSE(env.get(keys::customerProfile).has_value());
}

TEST(CustomerAccount, SocialSignInAndSettingAFirstPassword) {
    CustomerTestEnv env;
    env.configure();
    // Without a token from the social sign-in, socialLogin gives false and the server is not asked
    // at all.
    env.social->result = std::nullopt;
    EXPECT_FALSE(test::await(env.account().socialLogin("google")));
    EXPECT_TRUE(env.server.requestsTo("POST", "social/google").isEmpty());

    env.social->result = SocialToken{QStringLiteral("fb-token"), std::nullopt};
    Json answer = CustomerServer::sessionAnswer();
    // This customer has no password yet, so there is none to put in the store after signing in.
    answer["customer"]["has_password"] = false;
    env.server.once("POST", "social/facebook", ScriptedResponse::json(answer));
    EXPECT_TRUE(test::await(env.account().socialLogin("facebook")));
    EXPECT_EQ(env.server.last("POST", "social/facebook").json()["access_token"], "fb-token");
    EXPECT_FALSE(env.secrets->contains(k(keys::secureCustomerPassword)));
    ASSERT_FALSE(env.settledAccount()->hasPassword);

    // There is no current password to confirm, and nullopt says so.
    test::await(env.account().changePassword(std::nullopt, "primera-clave"));
    EXPECT_TRUE(env.settledAccount()->hasPassword);
    // The stored profile has to change with the live one, because the next start restores the
    // account from it.
    EXPECT_TRUE(CustomerProfile::fromJson(parseJson(*env.get(keys::customerProfile))).hasPassword);
}

// A session is restored when both the profile and the token are there. A good profile without a
// token is kept but signs nobody in; one that cannot be read is removed even though a token
// exists.
TEST(CustomerAccount, RestoresOnlyAWholeSessionAndDropsADamagedProfile) {
    struct Case {
        const char* name;
        std::optional<QString> profile;
        bool token;
        bool signedIn;
        bool profileKept;
    };
    // "{nombre: " is not JSON at all, while {"phone": 5} parses but has a number where the profile
    // cannot take one. Both have to end the same way.
    const std::vector<Case> cases = {
        {"profile and token", dumpJson(CustomerServer::sampleProfile()), true, true, true},
        {"profile without token", dumpJson(CustomerServer::sampleProfile()), false, false, true},
        {"damaged profile", QStringLiteral("{nombre: "), true, false, false},
        {"profile of the wrong shape", QStringLiteral(R"({"phone": 5})"), true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CustomerTestEnv env;
        if (c.profile) env.set(keys::customerProfile, *c.profile);
        if (c.token) test::await(env.secrets->write(k(keys::secureCustomerToken), "t"));
        // Settling the account is what runs the restore, so it comes before the checks on the
        // error and on the stored profile.
        EXPECT_EQ(env.settledAccount().has_value(), c.signedIn);
        // A damaged profile has to end as signed out, not as an error that would block the
        // account.
        EXPECT_FALSE(env.container.read(customerAccountProvider).hasError());
        EXPECT_EQ(env.get(keys::customerProfile).has_value(), c.profileKept);
    }
}

// None of these methods is a coroutine, as their bodies hold no co_await or co_return. The error
// therefore leaves at the call itself, before there is a task to await, and the vault has to cover
// the call as well as the wait.
class FailingStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override { throw SecureStoreError("store unavailable"); }
    QCoro::Task<void> write(QString, QString) override { throw SecureStoreError("store unavailable"); }
    QCoro::Task<void> remove(QString) override { throw SecureStoreError("store unavailable"); }
};

TEST(PasswordVault, FailingStoreIsSwallowed) {
    FailingStore store;
    SecurePasswordVault vault(store);
    // A store that fails reads the same as one that holds no password.
    EXPECT_FALSE(test::await(vault.read()).has_value());
    EXPECT_NO_THROW(test::await(vault.write("x")));
    EXPECT_NO_THROW(test::await(vault.remove()));
}

TEST(CustomerProviders, MenuWaitsForAConfiguration) {
    CustomerTestEnv env;
    try {
        (void)test::await(env.container.future(customerMenuProvider));
        ADD_FAILURE() << "expected a failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Sin restaurante configurado");
    }
    // Without a configuration the build fails before it sends anything.
    EXPECT_TRUE(env.server.requests().isEmpty());

    env.configure();
    // The failed menu build has already settled the configuration as absent, so it must be read
    // again after configure(). The menu provider then has to build anew by itself.
    test::await(env.config().reload());
    const CustomerMenu menu = test::await(env.container.future(customerMenuProvider));
    EXPECT_EQ(menu.branchName, QStringLiteral("Centro"));
    EXPECT_EQ(env.server.last("GET", "menu").queryValue("branch"), QStringLiteral("CEN"));
}

// Counts its live copies, so a test sees whether anything still holds the error.
struct TrackedFailure : std::runtime_error {
    static inline int live = 0;
    TrackedFailure() : std::runtime_error("lectura fallida") { ++live; }
    // The copy constructor has to count as well. The implicit one would not, while the destructor
    // would still subtract, and the count would fall below zero.
    TrackedFailure(const TrackedFailure& o) : std::runtime_error(o) { ++live; }
    ~TrackedFailure() override { --live; }
};

// A menu build whose configuration changes under it must finish instead of staying suspended. A
// suspended build keeps the state it waits on, and so the error inside it, which is what
// TrackedFailure::live makes visible.
TEST(CustomerProviders, MenuBuildWaitingForTheConfigurationEndsWhenSuperseded) {
    using ConfigState = AsyncValue<std::optional<CustomerConfig>>;
    {
        // Lives in an inner scope, so the container is gone before the last count of the test.
        CustomerTestEnv env;
        env.configure();
        ASSERT_TRUE(env.settledConfig().has_value());
        // The listener keeps the menu provider alive and rebuilding; what it is told does not
        // matter here.
        auto sub = env.container.listen(customerMenuProvider, [](const AsyncValue<CustomerMenu>&) {});
        ASSERT_TRUE(waitUntil([&] { return env.container.read(customerMenuProvider).hasValue(); }));

        // Each round supersedes a waiting build, so a build that never ended would leave its error
        // counted.
        for (int round = 0; round < 3; ++round) {
            // A configuration that failed and loads again: the menu build waits for it, holding
            // that state (and so the error) while it waits.
            env.config().setState(ConfigState::reloading(ConfigState::error(std::make_exception_ptr(TrackedFailure()))));
            // At least one, not exactly one, because the number of copies made on the way is not
            // fixed.
            EXPECT_GE(TrackedFailure::live, 1);
            test::await(env.config().reload());
        }
        ASSERT_TRUE(waitUntil([&] { return !env.container.read(customerMenuProvider).isLoading(); }));
        // Every waiting build ends: nothing holds the old error any more.
        EXPECT_TRUE(waitUntil([] { return TrackedFailure::live == 0; })) << TrackedFailure::live;
        const AsyncValue<CustomerMenu> menu = env.container.read(customerMenuProvider);
        EXPECT_TRUE(menu.hasValue());
        EXPECT_FALSE(menu.hasError());
        sub.cancel();
    }
    EXPECT_TRUE(waitUntil([] { return TrackedFailure::live == 0; })) << TrackedFailure::live;
}

// Reservations are private, so the list loaded for customer A must not appear for B, not even for
// a moment while B's own list is loading.
TEST(CustomerProviders, TheNextCustomerNeverSeesTheReservationsOfThePrevious) {
    CustomerTestEnv env;
    env.configure();
    // Answers by token, so the code in the list tells whose request it was: token-b gives R-B, any
    // other gives R-A.
    env.server.on("GET", "reservations", [](const RecordedRequest& r) {
        const bool b = r.header("Authorization") == QByteArray("Bearer token-b");
        return ScriptedResponse::json(
            Json{{"reservations", Json::array({CustomerServer::sampleReservation(b ? "R-B" : "R-A")})}});
    });
    // Waits for the load to finish, and so gives the list a customer ends up with.
    const auto codes = [&] {
        QStringList out;
        for (const auto& r : test::await(env.container.future(customerReservationsProvider))) out << r.code;
        return out;
    };
    // Reads what the provider holds at this moment without waiting, so an old list shown during
    // loading is caught.
    const auto heldCodes = [&] {
        QStringList out;
        const AsyncValue<QList<CustomerReservation>> now = env.container.read(customerReservationsProvider);
        if (const auto* list = now.valueOrNull()) {
            for (const auto& r : *list) out << r.code;
        }
        return out;
    };

    // Signed out and signed in as another customer; and a sign-in over a session.
    for (bool signOutFirst : {true, false}) {
        SCOPED_TRACE(signOutFirst ? "sign-out, then B" : "B over A");
        // Replaces the standing login answer, which the second round needs, as the first one left
        // it at token-b.
        env.server.on("POST", "login", ScriptedResponse::json(CustomerServer::sessionAnswer("token-a")));
        test::await(env.account().login("a@example.com", "clave-a"));
        auto watching = env.container.listen(customerReservationsProvider, [](const auto&) {});
        ASSERT_TRUE(waitUntil([&] { return heldCodes() == QStringList{"R-A"}; }));
        watching.cancel();
        // The provider is let go some time after its last listener has left. Waiting for that
        // makes the reads below build it again.
        ASSERT_TRUE(waitUntil([&] { return !env.container.isBuilt(customerReservationsProvider); }));

        if (signOutFirst) test::await(env.account().logout());
        env.server.on("POST", "login", ScriptedResponse::json(CustomerServer::sessionAnswer("token-b")));
        test::await(env.account().login("b@example.com", "clave-b"));
        // Has to come before codes(), which waits for B's list and would hide a stale one.
        EXPECT_TRUE(heldCodes().isEmpty()) << heldCodes().join(",").toStdString();
        EXPECT_EQ(codes(), QStringList{"R-B"});
        // Ends B's session, so the next round starts signed out.
        test::await(env.account().logout());
        ASSERT_TRUE(waitUntil([&] { return !env.container.isBuilt(customerReservationsProvider); }));
    }
}

TEST(CustomerProviders, SocialProvidersFollowServerAndBuild) {
    struct Case {
        QStringList server;
        QStringList supported;
        QStringList offered;
    };
    // The result follows the order of the supported list, not the server's: facebook, google
    // becomes google, facebook. In the last case twitter is on both lists and is still not
    // offered, so being on both is not enough.
    const std::vector<Case> cases = {
        {{"facebook", "google"}, {}, {}},
        {{"facebook", "google"}, {"google", "facebook"}, {"google", "facebook"}},
        {{"twitter", "facebook"}, {"google", "facebook", "twitter"}, {"facebook"}},
    };
    for (const auto& c : cases) {
        CustomerTestEnv env;
        env.configure();
        env.social->supported = c.supported;
        Json providers = Json::array();
        for (const QString& p : c.server) providers.push_back(toStd(p));
        env.server.on("GET", "auth/providers", ScriptedResponse::json(Json{{"providers", providers}}));
        EXPECT_EQ(test::await(env.container.future(socialProvidersProvider)), c.offered) << c.offered.join(",").toStdString();
    }
}

TEST(CustomerProviders, LastOrderIsRememberedInTheSettings) {
    CustomerTestEnv env;
    EXPECT_FALSE(test::await(env.container.future(lastOrderIdProvider)).has_value());
    // The provider holds a function: reading it gives the function, and calling that gives the
    // task to await.
    test::await(env.container.read(rememberLastOrderProvider)(QStringLiteral("01hxorder")));
    // The first read settled on no order, and that earlier answer must not come back once an order
    // has been remembered.
    EXPECT_EQ(test::await(env.container.future(lastOrderIdProvider)), QStringLiteral("01hxorder"));
}

}  // namespace
