/*
 * Checks the shell's providers against stored state: branch profile, local counts, session, saved
 * session and terminal configuration. Each case builds its own container, prepares settings,
 * secrets or demonstration data through it and then reads a provider, so nothing carries over
 * between cases. Streams are listened to first and polled with waitUntil, because their values
 * arrive some time after a write, while futures and tasks are awaited directly. The sign-in cases
 * also watch the sync controller, whose running state has to follow the session.
 */
#include "core/data/local/settings_keys.h"
#include "core/providers/sync_providers.h"
#include "core/sync/sync_controller.h"
#include "core/providers/shell_providers.h"
#include "support/await.h"
#include "support/shell_container.h"
#include "support/staff_server.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Only a settled value counts. A provider that is loading or has no value yet gives false, so
// waitUntil keeps polling.
template <class T>
bool holds(test::ShellContainer& c, const StreamProvider<T>& p, const T& expected) {
    const auto v = c->read(p);
    return !v.isLoading() && v.valueOrNull() && *v.valueOrNull() == expected;
}

// Has no terminal code and no branch. The sign-out table expects such a session neither to start
// syncing nor to lose the stored login.
Session demoWaiter() {
    Session s;
    s.role = AppRole::mesero;
    s.displayName = QStringLiteral("Ana");
    s.userId = 3;
    return s;
}

// Shares role and user id with demoWaiter, so the different outcome at sign-out comes from the
// terminal and branch fields, not from the kind of user.
Session connectedWaiter() {
    Session s;
    s.role = AppRole::mesero;
    s.displayName = QStringLiteral("Luis");
    s.userId = 3;
    s.terminalCode = QStringLiteral("C1");
    s.branchName = QStringLiteral("Centro");
    s.branchId = 1;
    return s;
}

}  // namespace

// The profile follows the "branch" row: default without it, parsed with it, default again after.
TEST(ShellProviders, ServiceProfileFollowsTheBranchSetting) {
    test::ShellContainer c;
    auto sub = c->listen(serviceProfileProvider, [](const AsyncValue<ServiceProfile>&) {});
    ASSERT_TRUE(test::waitUntil([&] { return holds(c, serviceProfileProvider, ServiceProfile::defaults()); }));

    test::await(c.settings().write(keys::branch, R"({"offers":{"dine_in":false,"pickup":true,"delivery":false},"is_fleet":true})"));
    // The previous profile may still be showing just after the write, so the new fields are polled
    // for together instead of being read once.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto v = c->read(serviceProfileProvider);
        const auto* p = v.valueOrNull();
        return p && p->isFleet && !p->dineIn && !p->delivery;
    }));

    test::await(c.settings().remove(keys::branch));
    EXPECT_TRUE(test::waitUntil([&] { return holds(c, serviceProfileProvider, ServiceProfile::defaults()); }));
}

// Counts start at zero and follow what is written into products and tables.
TEST(ShellProviders, LocalCountsFollowProductsAndTables) {
    test::ShellContainer c;
    auto sub = c->listen(localCountsProvider, [](const AsyncValue<LocalCounts>&) {});
    // Seeing zero first proves that the later counts come from the load and were not there from
    // the start.
    ASSERT_TRUE(test::waitUntil([&] { return holds(c, localCountsProvider, LocalCounts{0, 0}); }));

    test::await(c->read(demoDataProvider).ensureLoaded());
    // Products and tables may arrive in separate updates. A value with only one of them filled is
    // passed over until both are above zero.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto counts = c->read(localCountsProvider);
        const auto* v = counts.valueOrNull();
        return v && v->products > 0 && v->tables > 0;
    }));
}

// signIn/signOut as a table: what stays stored afterwards.
TEST(ShellProviders, SignOutForgetsTheStoredLoginOnlyForConnectedSessions) {
    struct Case {
        const char* name;
        std::optional<Session> session;
        // Doubles as the expected running state of the sync controller after sign-in, since in
        // these rows the session that syncs is also the one whose login is forgotten.
        bool loginForgotten;
    };
    const Case cases[] = {
        {"nobody signed in", std::nullopt, false},
        {"demonstration session", demoWaiter(), false},
        {"connected session", connectedWaiter(), true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        test::ShellContainer c;
        // Token and session row are planted in every row, even with nobody signed in, so that
        // "kept" and "forgotten" are measured from the same start.
        test::await(c.secrets->write(keys::secureToken, QStringLiteral("t0k")));
        test::await(c.settings().write(keys::session, QStringLiteral("{}")));
        auto& notifier = c->notifier(sessionProvider);
        if (k.session) notifier.signIn(*k.session);
        EXPECT_EQ(c->read(sessionProvider), k.session);
        // Only a session with a terminal code syncs.
        EXPECT_EQ(c->notifier(syncControllerProvider).isStarted(), k.loginForgotten);

        // The task is held, not awaited, so the next line can look at the session while the rest
        // of the sign-out may still be pending.
        auto signingOut = notifier.signOut();
        EXPECT_FALSE(c->read(sessionProvider).has_value());  // cleared before any wait
        test::await(std::move(signingOut));
        EXPECT_FALSE(c->notifier(syncControllerProvider).isStarted());
        // For the demonstration row loginForgotten is false, so token and setting must both still
        // be there; for the connected row both must be gone.
        EXPECT_EQ(c.secrets->contains(keys::secureToken), !k.loginForgotten);
        EXPECT_EQ(test::await(c.settings().read(keys::session)).has_value(), !k.loginForgotten);
    }
}

// The saved session needs both the setting and the token.
TEST(ShellProviders, SavedSessionNeedsSettingAndToken) {
    for (const bool withToken : {false, true}) {
        SCOPED_TRACE(withToken);
        test::ShellContainer c;
        // Stored in the session's own JSON form, so the comparison below also covers the round
        // trip of its fields. Without the token this complete row must still give nothing.
        test::await(c.settings().write(keys::session, dumpJson(connectedWaiter().toJson())));
        if (withToken) test::await(c.secrets->write(keys::secureToken, QStringLiteral("t0k")));
        const auto saved = test::await(c->future(savedSessionProvider));
        EXPECT_EQ(saved, withToken ? std::optional<Session>(connectedWaiter()) : std::nullopt);
    }
}

namespace {
// Counts the questions put to the secret store.
class CountingSecureStore : public MemorySecureStore {
public:
    // Not a coroutine itself: the count rises at the call, even if the returned task were never
    // awaited.
    QCoro::Task<std::optional<QString>> read(QString key) override {
        ++reads;
        return MemorySecureStore::read(std::move(key));
    }
    int reads = 0;
};
}  // namespace

// Without a stored session the secret store is not asked (a desktop without a running secret
// service may never answer, and the start screen would wait for it).
TEST(ShellProviders, NoSavedSessionAsksNoSecret) {
    // The test keeps its own pointer to the store so it can look at the count after the container
    // has used it.
    auto secrets = std::make_shared<CountingSecureStore>();
    test::ShellContainer c({secureStoreProvider.overrideWithValue(secrets)});
    // Awaiting the result first matters: a count of zero would prove nothing if the provider had
    // not run yet.
    EXPECT_EQ(test::await(c->future(savedSessionProvider)), std::nullopt);
    EXPECT_EQ(secrets->reads, 0);
}

// The stored configuration is read once and again only after an invalidation.
TEST(ShellProviders, TerminalConfigKeepsItsFirstResultUntilInvalidated) {
    test::ShellContainer c;
    auto sub = c->listen(terminalConfigProvider, [](const AsyncValue<std::optional<TerminalConfig>>&) {});
    EXPECT_EQ(test::await(c->future(terminalConfigProvider)), std::nullopt);

    const TerminalConfig config{QStringLiteral("https://pos.example.hn"), QStringLiteral("CEN"), QStringLiteral("C1")};
    test::await(c->read(authRepositoryProvider).saveConfig(config));
    // The configuration is already saved here, yet the provider still answers with its earlier
    // empty result.
    EXPECT_EQ(test::await(c->future(terminalConfigProvider)), std::nullopt);

    c->invalidate(terminalConfigProvider);
    // Two levels of empty: the pointer tells whether the provider has a value, has_value whether a
    // configuration was found. The old answer passes the first test and fails the second.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto v = c->read(terminalConfigProvider);
        return !v.isLoading() && v.valueOrNull() && v.valueOrNull()->has_value();
    }));
    EXPECT_EQ(*c->read(terminalConfigProvider).value(), config);
}

// An accepted PIN removes the demonstration data before the session is stored.
TEST(ShellProviders, PinSignInClearsTheDemonstration) {
    test::StaffServer server;
    test::ShellContainer c;
    test::await(c->read(demoDataProvider).ensureLoaded());
    // Without this check, the later "not loaded" could pass simply because loading had never
    // worked.
    ASSERT_TRUE(test::await(c->read(demoDataProvider).isLoaded()));
    // The login needs a stored server address, and the test server's is known only once it runs,
    // so the configuration is saved before the PIN is tried.
    test::await(c->read(authRepositoryProvider)
                    .saveConfig({server.baseUrl(), QStringLiteral("CEN"), QStringLiteral("C1")}));

    const Session session = test::await(c->read(authRepositoryProvider).loginWithPin(QStringLiteral("1234")));
    EXPECT_TRUE(session.isConnected());
    EXPECT_FALSE(test::await(c->read(demoDataProvider).isLoaded()));
    EXPECT_TRUE(c.secrets->contains(keys::secureToken));
}
