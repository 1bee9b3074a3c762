/*
 * Exercises signing in, restoring and signing out against a scripted HTTP server, a test database
 * and a secure store kept in memory. A successful sign-in posts the saved terminal configuration
 * with the PIN, checks the role, runs the login action, and then stores the token, the session,
 * the realtime setting and the order counter. Much of the suite guards that order: a refusal must
 * leave earlier state untouched, and the login action must run before anything new is stored. A
 * test has to save a configuration before it can sign in, and a standing answer stays in force
 * until it is replaced.
 */
#include "core/data/local/demo_data.h"
#include "core/data/remote/api_exception.h"
#include "core/data/remote/http_sync_api.h"
#include "core/data/repositories/auth_repository.h"
#include "core/security/memory_secure_store.h"
#include "support/await.h"
#include "support/staff_server.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

class AuthRepositoryTest : public ::testing::Test {
protected:
    AuthRepositoryTest() { build(2000ms); }

    // Client and repository, rebuilt when a test needs another receive time-out.
    void build(std::chrono::milliseconds receive) {
        // Neither an address nor a token is supplied here: signing in has to take the address from
        // the saved configuration, before any token exists.
        auto nothing = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        api = std::make_unique<HttpSyncApi>(nothing, nothing, HttpSyncApi::Timeouts{2000ms, receive});
        // The callback records what is stored at the moment it runs, then hands over to the test's
        // own action if one is set.
        auth = std::make_unique<AuthRepository>(*api, settings, secure, [this]() -> QCoro::Task<void> {
            ++loginActions;
            tokenDuringLoginAction = secure.value("token");
            sessionDuringLoginAction = co_await settings.read("session");
            if (onLogin) co_await onLogin();
        });
    }

    void configure() {
        await(auth->saveConfig({server.baseUrl(), "suc1", "c1"}));
    }
    std::optional<QString> setting(const QString& key) { return await(settings.read(key)); }
    void answerSignIn(const std::function<void(Json&)>& change) {
        Json answer = StaffServer::defaultLoginAnswer();
        change(answer);
        server.on("POST", "/api/v1/auth/pin", ScriptedResponse::json(answer));
    }
    // Other exception types pass through, so a JsonTypeError is not mistaken for a refusal. A
    // sign-in that succeeds is reported as a failure, and the blank exception lets the test go on.
    ApiException loginError(const QString& pin = "1234") {
        try {
            await(auth->loginWithPin(pin));
        } catch (const ApiException& e) {
            return e;
        }
        ADD_FAILURE() << "expected an ApiException";
        return ApiException({}, false);
    }

    StaffServer server;
    TestDatabase db;
    db::SettingsStore settings{*db};
    MemorySecureStore secure;
    std::unique_ptr<HttpSyncApi> api;
    std::function<QCoro::Task<void>()> onLogin;
    int loginActions = 0;
    std::optional<QString> tokenDuringLoginAction;
    std::optional<QString> sessionDuringLoginAction;
    // Declared last, so it is destroyed first, while the client, the settings and the store handed
    // to it still exist.
    std::unique_ptr<AuthRepository> auth;
};

TEST_F(AuthRepositoryTest, ConfigIsStoredTrimmedWithUpperCaseCodes) {
    await(auth->saveConfig({"  http://pos.example/  ", "  suc-1 ", " c1\t"}));
    // The address loses its outer blanks but is not upper-cased, and it keeps its final slash.
    EXPECT_EQ(setting("server_url"), QString("http://pos.example/"));
    EXPECT_EQ(setting("branch_code"), QString("SUC-1"));
    EXPECT_EQ(setting("terminal_code"), QString("C1"));
    EXPECT_EQ(await(auth->readConfig()), (TerminalConfig{"http://pos.example/", "SUC-1", "C1"}));
}

TEST_F(AuthRepositoryTest, IncompleteConfigRefusesSignInWithoutRequest) {
    for (const char* missing : {"server_url", "branch_code", "terminal_code"}) {
        SCOPED_TRACE(missing);
        // Saved anew in each round, so that exactly one key is missing.
        configure();
        await(settings.remove(missing));
        EXPECT_EQ(await(auth->readConfig()), std::nullopt);
        const ApiException e = loginError();
        EXPECT_EQ(e.message(), QStringLiteral("Falta configurar esta terminal."));
        // Neither offline nor a status code: the refusal is made on the terminal, before any
        // request goes out.
        EXPECT_FALSE(e.offline());
        EXPECT_FALSE(e.statusCode().has_value());
    }
    EXPECT_TRUE(server.requests().isEmpty());
    // Empty texts still count as a configuration.
    await(auth->saveConfig({"", "", ""}));
    EXPECT_EQ(await(auth->readConfig()), (TerminalConfig{"", "", ""}));
}

TEST_F(AuthRepositoryTest, SignInStoresSessionTokenAndRealtimeAfterTheLoginAction) {
    configure();
    const Session s = await(auth->loginWithPin("0042"));

    ASSERT_EQ(server.requests().size(), 1);
    // The PIN travels as text, so the leading zeros of 0042 survive.
    EXPECT_EQ(server.requests()[0].body, R"({"branch_code":"SUC1","terminal_code":"C1","pin":"0042"})");
    EXPECT_EQ(s, (Session{AppRole::mesero, QStringLiteral("Ana López"), 7, std::nullopt, QString("C1"),
                          QString("Centro"), 1}));

    // The count proves that the action ran; the two recorded values start out empty and would pass
    // even if it had not.
    EXPECT_EQ(loginActions, 1);
    EXPECT_EQ(tokenDuringLoginAction, std::nullopt);
    EXPECT_EQ(sessionDuringLoginAction, std::nullopt);

    EXPECT_EQ(secure.value("token"), QString("test-token"));
    EXPECT_EQ(setting("session"), dumpJson(s.toJson()));
    EXPECT_EQ(setting("realtime"), QString(R"({"key":"app-key","port":6001,"scheme":"ws"})"));
    // No token or session ever becomes a settings row other than "session" itself.
    for (const auto& row : await(db->get(db::select(db->syncState())))) {
        EXPECT_FALSE(row.value.contains("test-token")) << row.key.toStdString();
    }
}

TEST_F(AuthRepositoryTest, RefusedRolesStoreNothing) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        QString message;
    };
    // Role names are matched exactly: "Mesero" is refused although "mesero" is accepted, and an
    // absent role is reported as an empty name.
    const std::vector<Case> cases = {
        {"table", [](Json& j) { j["user"]["role"] = "mesa"; }, "El rol \"mesa\" no tiene acceso a la terminal."},
        {"customer", [](Json& j) { j["user"]["role"] = "comensal"; }, "El rol \"comensal\" no tiene acceso a la terminal."},
        {"capital", [](Json& j) { j["user"]["role"] = "Mesero"; }, "El rol \"Mesero\" no tiene acceso a la terminal."},
        {"unknown", [](Json& j) { j["user"]["role"] = "chef"; }, "El rol \"chef\" no tiene acceso a la terminal."},
        {"absent", [](Json& j) { j["user"].erase("role"); }, "El rol \"\" no tiene acceso a la terminal."},
    };
    configure();
    // Values from an earlier time, which a refused sign-in must leave alone.
    await(settings.write("realtime", "viejo"));
    await(settings.write("next_order_number", "3"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answerSignIn(c.change);
        const ApiException e = loginError();
        EXPECT_EQ(e.message(), c.message);
        EXPECT_FALSE(e.offline());
        EXPECT_FALSE(e.statusCode().has_value());
    }
    EXPECT_EQ(loginActions, 0);
    EXPECT_FALSE(secure.contains("token"));
    EXPECT_EQ(setting("session"), std::nullopt);
    EXPECT_EQ(setting("realtime"), QString("viejo"));
    EXPECT_EQ(setting("next_order_number"), QString("3"));
}

TEST_F(AuthRepositoryTest, ServerFailuresPassThroughAndStoreNothing) {
    configure();
    server.once("POST", "/api/v1/auth/pin", ScriptedResponse::message(401, "PIN incorrecto."));
    ApiException e = loginError();
    EXPECT_EQ(e.message(), QStringLiteral("PIN incorrecto."));
    EXPECT_EQ(e.statusCode(), 401);

    // The server stays silent. The client is rebuilt with a 100 ms wait so that the time-out comes
    // quickly, and it shows as offline; the configuration survives because it lives in the
    // fixture's settings.
    server.once("POST", "/api/v1/auth/pin", ScriptedResponse::noAnswer());
    build(100ms);
    e = loginError();
    EXPECT_TRUE(e.offline());

    // An answer without its token must fail before the login action runs, or the action's effects
    // would remain without a sign-in.
    answerSignIn([](Json& j) { j.erase("token"); });
    EXPECT_THROW(await(auth->loginWithPin("1")), JsonTypeError);

    EXPECT_EQ(loginActions, 0);
    EXPECT_FALSE(secure.contains("token"));
    EXPECT_EQ(setting("session"), std::nullopt);
}

TEST_F(AuthRepositoryTest, RealtimeSettingIsRemovedWhenTheServerSendsNone) {
    configure();
    await(settings.write("realtime", R"({"key":"old","port":1,"scheme":"ws"})"));
    // Keeping the old row would leave the terminal with the connection data of an earlier sign-in.
    answerSignIn([](Json& j) { j["realtime"] = nullptr; });
    await(auth->loginWithPin("1"));
    EXPECT_EQ(setting("realtime"), std::nullopt);
}

TEST_F(AuthRepositoryTest, NextOrderNumberOnlyRises) {
    struct Case {
        std::optional<QString> stored;
        qint64 server;
        std::optional<QString> expected;
    };
    // The comparison is between numbers: 120 stays against 95, although as text it would sort
    // lower. A missing or unreadable number gives way to 95, but a server number of 1 writes
    // nothing, so even "abc" stays.
    const std::vector<Case> cases = {
        {QString("120"), 95, QString("120")}, {QString("95"), 95, QString("95")}, {QString("94"), 95, QString("95")},
        {QString("abc"), 95, QString("95")}, {std::nullopt, 95, QString("95")}, {std::nullopt, 1, std::nullopt},
        {QString("abc"), 1, QString("abc")},
    };
    configure();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("none").toStdString() + " / " + std::to_string(c.server));
        if (c.stored) {
            await(settings.write("next_order_number", *c.stored));
        } else {
            await(settings.remove("next_order_number"));
        }
        answerSignIn([&](Json& j) { j["terminal"]["next_order_number"] = c.server; });
        await(auth->loginWithPin("1"));
        EXPECT_EQ(setting("next_order_number"), c.expected);
    }
}

TEST_F(AuthRepositoryTest, LoginActionRunsBeforeTheCounterIsRaised) {
    configure();
    await(settings.write("next_order_number", "500"));
    // Clearing demo data removes their counter; the server's number then applies.
    onLogin = [this]() -> QCoro::Task<void> { co_await settings.remove("next_order_number"); };
    // With the steps reversed, 500 would beat 40 and then be removed, leaving no counter at all.
    answerSignIn([](Json& j) { j["terminal"]["next_order_number"] = 40; });
    await(auth->loginWithPin("1"));
    EXPECT_EQ(setting("next_order_number"), QString("40"));
}

TEST_F(AuthRepositoryTest, DemoDataStayOnARefusalAndGoOnARealSignIn) {
    DemoData demo(*db, settings);
    await(demo.ensureLoaded());
    // The callback refers to a local object, so no sign-in may follow once this test body has
    // ended.
    onLogin = [&demo] { return demo.clear(); };
    configure();

    answerSignIn([](Json& j) { j["user"]["role"] = "mesa"; });
    loginError();
    EXPECT_TRUE(await(demo.isLoaded()));
    EXPECT_GT(await(db->count(db->products())), 0);

    answerSignIn([](Json& j) { j["terminal"]["next_order_number"] = 2; });
    await(auth->loginWithPin("1"));
    EXPECT_FALSE(await(demo.isLoaded()));
    EXPECT_EQ(await(db->count(db->products())), 0);
    EXPECT_EQ(setting("next_order_number"), QString("2"));
    EXPECT_EQ(secure.value("token"), QString("test-token"));
}

TEST_F(AuthRepositoryTest, RestoreNeedsSessionAndToken) {
    configure();
    const Session s = await(auth->loginWithPin("1"));
    EXPECT_EQ(await(auth->restore()), s);

    await(secure.remove("token"));
    EXPECT_EQ(await(auth->restore()), std::nullopt);

    await(secure.write("token", ""));
    await(settings.remove("session"));
    EXPECT_EQ(await(auth->restore()), std::nullopt);

    // A damaged session raises an error instead of passing for a signed-out terminal. The second
    // text is valid JSON but lacks the other fields.
    await(settings.write("session", "{no es json"));
    EXPECT_THROW(await(auth->restore()), JsonTypeError);
    await(settings.write("session", R"({"role": "mesero"})"));
    EXPECT_THROW(await(auth->restore()), JsonTypeError);
}

TEST_F(AuthRepositoryTest, LogoutKeepsTheTerminalBinding) {
    configure();
    await(auth->loginWithPin("1"));
    await(settings.write("next_order_number", "7"));
    // Signing out drops who is signed in but not which terminal this is, so the next sign-in needs
    // no new set-up and the order numbers do not start over.
    await(auth->logout());
    EXPECT_FALSE(secure.contains("token"));
    EXPECT_EQ(setting("session"), std::nullopt);
    EXPECT_EQ(await(auth->restore()), std::nullopt);
    EXPECT_TRUE(await(auth->readConfig()).has_value());
    EXPECT_TRUE(setting("realtime").has_value());
    EXPECT_EQ(setting("next_order_number"), QString("7"));
}

}  // namespace
