/*
 * Runs the application's root view end to end, from stored state to the screen on show. Each test
 * builds a shell container and then an AppWindow on it; tests that need saved settings, secrets or
 * database rows write them before the window exists, so that start-up finds them. Screens and
 * effects arrive through the event loop, so the tests wait for them and then check the session,
 * the theme or the sync in the same container.
 */
#include "core/data/local/settings_keys.h"
#include "core/providers/shell_providers.h"
#include "core/providers/sync_providers.h"
#include "core/sync/sync_controller.h"
#include "support/staff_server.h"
#include "features/home/home_screen.h"
#include "features/start/start_screen.h"
#include "support/app_window.h"
#include "support/await.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/button.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/list_tile.h"
#include "ui/theme/theme_controller.h"
#include "../core/domain/qt_print.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::features;

TEST(RootView, FirstStartShowsTheWizardAndNobodyIsSignedIn) {
    test::ShellContainer shell;
    test::AppWindow app(shell);
    // Attached once the window exists, so the check at the end passes only if the signal comes
    // after this point.
    QSignalSpy shownSpy(app.root, &app::RestoApp::contentShown);
    auto* start = app.waitForRoot<StartScreen>();
    ASSERT_NE(start, nullptr);
    // The wizard may appear later than the screen that holds it, hence a second wait.
    EXPECT_TRUE(test::waitUntil([&] { return start->wizard() != nullptr; }));
    EXPECT_FALSE(shell->read(sessionProvider).has_value());
    EXPECT_EQ(app.window.windowTitle(), QStringLiteral("Quenvira"));
    EXPECT_TRUE(test::waitUntil([&] { return shownSpy.count() == 1; }));
}

// A stored "session" that cannot be read never keeps the program from starting.
TEST(RootView, BrokenSavedSessionShowsTheStartScreen) {
    // Three ways to be unreadable: text that is not JSON, an object that does not make a usable
    // session, and JSON of the wrong shape. SCOPED_TRACE names the failing one.
    for (const char* stored : {"{not json", R"({"role":"chef","display_name":"X"})", "[]"}) {
        SCOPED_TRACE(stored);
        test::ShellContainer shell;
        test::await(shell.settings().write(keys::session, QString::fromUtf8(stored)));
        // With a token in place, a missing token cannot be what leads to the start screen; only
        // the broken session can.
        test::await(shell.secrets->write(keys::secureToken, QStringLiteral("t0k")));
        test::AppWindow app(shell);
        EXPECT_NE(app.waitForRoot<StartScreen>(), nullptr);
        EXPECT_FALSE(shell->read(sessionProvider).has_value());
    }
}

TEST(RootView, DemoWaiterReachesHomeAndSignOutReturnsToStart) {
    test::ShellContainer shell;
    test::AppWindow app(shell);
    auto* start = app.waitForRoot<StartScreen>();
    ASSERT_NE(start, nullptr);
    QTest::mouseClick(start->demoButton(), Qt::LeftButton);
    // Nothing waits between the two clicks, so the role cards must be there as soon as the first
    // click returns.
    QTest::mouseClick(start->demoRoles()->card(AppRole::mesero), Qt::LeftButton);
    auto* home = app.waitForRoot<HomeScreen>();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->session().role, AppRole::mesero);
    EXPECT_EQ(home->session().displayName, QStringLiteral("Daniela Reyes"));
    EXPECT_EQ(home->syncBar(), nullptr);  // a demonstration has nothing to sync

    // "Salir" drops a demonstration session at once.
    QTest::mouseClick(home->signOutButton(), Qt::LeftButton);
    EXPECT_NE(app.waitForRoot<StartScreen>(), nullptr);
    EXPECT_FALSE(shell->read(sessionProvider).has_value());
}

TEST(RootView, DemoOnATerminalWithRealDataIsRefused) {
    test::ShellContainer shell;
    // A real restaurant's catalogue arrived by sync: one product, no demo marker.
    test::await(shell->read(databaseProvider).transaction([](db::Tx& tx) {
        // The category goes in first because the product refers to it by id 1.
        tx.customStatement(QStringLiteral("INSERT INTO categories (id, name) VALUES (1, 'Platos')"));
        tx.customStatement(QStringLiteral("INSERT INTO products (id, category_id, sku, name, price_cents, tax_rate_percent) "
                                          "VALUES (1, 1, 'SOPA', 'Sopa', 1000, 15.0)"));
    }));
    test::AppWindow app(shell);
    auto* start = app.waitForRoot<StartScreen>();
    ASSERT_NE(start, nullptr);
    QTest::mouseClick(start->demoButton(), Qt::LeftButton);
    QTest::mouseClick(start->demoRoles()->card(AppRole::mesero), Qt::LeftButton);
    // The refusal arrives asynchronously. Waiting for the message first gives the checks below a
    // settled state; without it they could pass before the demo was even refused.
    ASSERT_TRUE(test::waitUntil([&] { return !app.message().isEmpty(); }));
    EXPECT_EQ(app.message(), QStringLiteral("Este dispositivo ya tiene los datos de un restaurante; el modo demostración "
                                            "solo funciona en un dispositivo sin datos."));
    EXPECT_FALSE(shell->read(sessionProvider).has_value());
    // Compares pointers: the start screen must be the same object, not a new one built after the
    // refusal.
    EXPECT_EQ(app.rootAs<StartScreen>(), start);
}

TEST(RootView, BrandChangeRecoloursTheOpenHomeScreen) {
    test::ShellContainer shell;
    test::AppWindow app(shell);
    // Signs in through the notifier, without the start screen's buttons, since only the open home
    // screen matters here.
    shell->notifier(sessionProvider).signIn(DemoRoles::demoSession(AppRole::administrador));
    auto* home = app.waitForRoot<HomeScreen>();
    ASSERT_NE(home, nullptr);
    // Must be a copy. current() returns a reference to a theme that is overwritten in place, so a
    // reference to its colour would change along with it.
    const QColor before = ThemeController::current().colors.primary;
    test::await(shell.settings().write(keys::brand, R"({"color":"1A237E"})"));
    // The write completing does not mean the theme has changed; the colour still has to travel
    // through the provider to the controller.
    ASSERT_TRUE(test::waitUntil([&] { return ThemeController::current().colors.primary != before; }));
    EXPECT_EQ(app.rootAs<HomeScreen>(), home);  // the same screen, recoloured
    // The old colours fade out over it and then go.
    QPointer<QWidget> fade = app.root->themeFade();
    ASSERT_NE(fade, nullptr);
    EXPECT_TRUE(fade->isVisible());
    // QPointer turns null when its widget is destroyed, so this waits for the overlay's deletion,
    // not just for it to be hidden.
    EXPECT_TRUE(test::waitUntil([&] { return fade.isNull(); }));
    // Without a stored brand the controller falls back to the build-time colour, which is the one
    // recorded in "before".
    test::await(shell.settings().remove(keys::brand));
    EXPECT_TRUE(test::waitUntil([&] { return ThemeController::current().colors.primary == before; }));
}

// A saved session and token: no PIN, the home screen of that session, and the sync running.
TEST(RootView, SavedSessionSignsInAgainWithoutPin) {
    // Declared first and therefore destroyed last, so the server outlives the window and container
    // that talk to it.
    test::StaffServer server;
    test::ShellContainer shell;
    Session saved;
    saved.role = AppRole::mesero;
    saved.displayName = QStringLiteral("Ana López");
    saved.userId = 7;
    saved.terminalCode = QStringLiteral("C1");
    saved.branchName = QStringLiteral("Centro");
    saved.branchId = 1;
    // Server address, session and token together make up a saved login, and all three are stored
    // before the window opens.
    test::await(shell.settings().write(keys::serverUrl, server.baseUrl()));
    test::await(shell.settings().write(keys::session, dumpJson(saved.toJson())));
    test::await(shell.secrets->write(keys::secureToken, QStringLiteral("tok")));
    test::AppWindow app(shell);
    auto* home = app.waitForRoot<HomeScreen>();
    ASSERT_NE(home, nullptr);
    // Compares the whole session, so the fields set above must survive the trip through JSON and
    // storage.
    EXPECT_EQ(home->session(), saved);
    EXPECT_TRUE(shell->notifier(syncControllerProvider).isStarted());
    EXPECT_TRUE(server.waitForRequests(1));

    // Signing out of it forgets the login: the next start shows the start screen.
    QTest::mouseClick(home->signOutButton(), Qt::LeftButton);
    EXPECT_NE(app.waitForRoot<StartScreen>(), nullptr);
    // The start screen can show before the stored token is gone, so this waits. The two checks
    // after it do not poll: by then the sync must have stopped and the session entry must be
    // erased.
    ASSERT_TRUE(test::waitUntil([&] { return !shell.secrets->contains(keys::secureToken); }));
    EXPECT_FALSE(shell->notifier(syncControllerProvider).isStarted());
    EXPECT_EQ(test::await(shell.settings().read(keys::session)), std::nullopt);
}
