/*
 * Checks the home screen from its rules up to its window: which module cards a role and branch
 * get, what a card does when clicked, the pending chip, the sync bar and the background work begun
 * at sign-in. Card selection and sync bar wording are static functions, tested with plain tables
 * of cases. The other tests build a container and a window, sign in through the session provider
 * and wait for the home screen to become the root. Settings such as the server address and token
 * are written before signing in, because a connected session starts to sync by itself.
 */
#include "core/data/local/settings_keys.h"
#include "core/providers/shell_providers.h"
#include "features/cashier/cash_screen.h"
#include "features/home/home_screen.h"
#include "features/home/module_card.h"
#include "features/deliveries/delivery_providers.h"
#include "features/deliveries/driver_tracker.h"
#include "features/home/sync_bar.h"
#include "features/orders/ready_notices.h"
#include "support/fake_location_service.h"
#include "support/staff_server.h"
#include "ui/kit/icon_button.h"
#include "core/domain/role_modules.h"
#include "features/start/demo_roles.h"
#include "support/app_window.h"
#include "support/await.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/chip.h"
#include "ui/kit/text.h"
#include "../../core/domain/qt_print.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::features;

namespace {

// Keeps the order of the cards, so comparing with this list checks their sequence as well as their
// presence.
QList<AppModule> shown(HomeScreen* home) {
    QList<AppModule> modules;
    for (auto* card : home->cards()) modules.append(card->module());
    return modules;
}

ServiceProfile profile(bool dineIn, bool pickup, bool delivery, bool fleet) {
    ServiceProfile p;
    p.dineIn = dineIn;
    p.pickup = pickup;
    p.delivery = delivery;
    p.isFleet = fleet;
    return p;
}

}  // namespace

TEST(HomeScreenModules, RoleAndBranchDecide) {
    using M = AppModule;
    struct Case {
        const char* name;
        AppRole role;
        ServiceProfile profile;
        QList<AppModule> modules;
    };
    // The branch can take away what the role allows. A waiter keeps just the time clock in a fleet
    // branch, even with dine-in and pickup on, and likewise where there is delivery alone. The
    // cashier keeps the till, table map and reception when delivery is off.
    const Case cases[] = {
        {"waiter in a fleet branch", AppRole::mesero, profile(true, true, true, true), {M::relojChecador}},
        {"waiter without dine-in or pickup", AppRole::mesero, profile(false, false, true, false), {M::relojChecador}},
        {"cashier without delivery", AppRole::cajero, profile(true, true, false, false),
         {M::caja, M::mapaDeMesas, M::recepcion, M::relojChecador}},
    };
    for (const auto& k : cases) {
        Session s = DemoRoles::demoSession(k.role);
        EXPECT_EQ(HomeScreen::modulesFor(s, k.profile), k.modules) << k.name;
    }
}

class HomeScreenTest : public ::testing::Test {
protected:
    HomeScreen* signIn(const Session& session) {
        // The window exists before the sign-in, so the home screen is reached through the session
        // change, as it is for a user. The result is checked for null by the callers before use.
        app = std::make_unique<test::AppWindow>(shell);
        shell->notifier(sessionProvider).signIn(session);
        return app->waitForRoot<HomeScreen>();
    }
    // Declared before the window that is built on it, so the window is destroyed first.
    test::ShellContainer shell;
    std::unique_ptr<test::AppWindow> app;
};

TEST_F(HomeScreenTest, FollowsTheBranchProfileAndOpensTheModuleScreens) {
    auto* home = signIn(DemoRoles::demoSession(AppRole::cajero));
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->appBar()->title(), QStringLiteral("Jorge Castillo · Cajero"));
    ASSERT_TRUE(test::waitUntil([&] { return shown(home).size() == modulesOf(AppRole::cajero).size(); }));
    EXPECT_EQ(shown(home), modulesOf(AppRole::cajero));
    app->screenshots(QStringLiteral("home"));

    // Changes the branch while the screen is open. The cards must follow the stored setting
    // without a new sign-in, and end up as in the "cashier without delivery" case above.
    test::await(shell.settings().write(keys::branch, R"({"offers":{"dine_in":true,"pickup":true,"delivery":false}})"));
    ASSERT_TRUE(test::waitUntil([&] {
        return shown(home) == QList<AppModule>{AppModule::caja, AppModule::mapaDeMesas, AppModule::recepcion, AppModule::relojChecador};
    }));

    // Every card of the role leads to its screen.
    for (ModuleCard* card : home->cards()) EXPECT_TRUE(card->hasTarget()) << label(card->module()).toStdString();
    // The till is first by the order just checked. It is fetched after the branch change, so it
    // belongs to the current set of cards.
    ModuleCard* till = home->cards().first();
    QTest::mouseClick(till, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<CashScreen*>(app->root->navigator()->top()) != nullptr; }));
}

TEST_F(HomeScreenTest, TimeClockWithoutUserIdHasNoTarget) {
    Session s = DemoRoles::demoSession(AppRole::mesero);
    // The time clock needs to know whose hours it records, so without a user id its card has
    // nowhere to lead.
    s.userId.reset();
    auto* home = signIn(s);
    ASSERT_NE(home, nullptr);
    ModuleCard* clock = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (auto* c : home->cards()) {
            if (c->module() == AppModule::relojChecador) clock = c;
        }
        return clock != nullptr;
    }));
    ASSERT_NE(clock, nullptr);
    EXPECT_FALSE(clock->hasTarget());
    EXPECT_EQ(clock->phaseLabel()->text(), QStringLiteral("Fase 7"));
    QTest::mouseClick(clock, Qt::LeftButton);
    // A card without a target still answers a click: it shows a message naming the module and its
    // phase, and opens no screen.
    EXPECT_EQ(app->message(), QStringLiteral("\"Entrada y salida\" se construye en la fase 7."));
}

// The chip counts operations waiting to be sent, except on customer and table-tablet screens.
TEST_F(HomeScreenTest, PendingChip) {
    // pending is how many operations the case creates, and chip whether they should be shown. The
    // two customer-side roles have 2 waiting, so their hidden chip comes from the role and not
    // from a zero count.
    struct Case {
        AppRole role;
        int pending;
        bool chip;
    };
    const Case cases[] = {{AppRole::mesero, 0, false}, {AppRole::mesero, 1, true}, {AppRole::comensal, 2, false},
                          {AppRole::mesa, 2, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(name(k.role).toStdString() + " " + std::to_string(k.pending));
        // A new container for each case, so that orders opened in one do not add to the count of
        // the next.
        test::ShellContainer fresh;
        test::AppWindow window(fresh);
        fresh->notifier(sessionProvider).signIn(DemoRoles::demoSession(k.role));
        auto* home = window.waitForRoot<HomeScreen>();
        ASSERT_NE(home, nullptr);
        if (k.pending > 0) {
            // The demo data goes in before the orders. Each order opened afterwards adds one
            // waiting operation, so a pending of 1 must read "1 sin sincronizar".
            test::await(fresh->read(demoDataProvider).ensureLoaded());
            for (int i = 0; i < k.pending; ++i) {
                test::await(fresh->read(orderRepositoryProvider)
                                .open({.channel = QStringLiteral("llevar"), .terminalCode = QStringLiteral("DEMO")}));
            }
        }
        if (k.chip) {
            ASSERT_TRUE(test::waitUntil([&] { return home->pendingChip()->isVisible(); }));
            EXPECT_EQ(home->pendingChip()->text(), QString::number(k.pending) + QStringLiteral(" sin sincronizar"));
        } else {
            // Once the count is known everywhere, the chip is still hidden.
            auto sub = fresh->listen(pendingOpsProvider, [](const AsyncValue<qint64>&) {});
            // The fallback of -1 keeps a count that has not loaded from passing as 0, which
            // matters for the waiter with nothing pending.
            ASSERT_TRUE(test::waitUntil([&] { return fresh->read(pendingOpsProvider).valueOr(-1) == k.pending; }));
            // Lets the screen react to the count first; a chip checked too early would be hidden
            // for the wrong reason.
            QCoreApplication::processEvents();
            EXPECT_FALSE(home->pendingChip()->isVisible());
        }
    }
}

TEST(SyncBarText, EveryStatus) {
    using P = SyncPhase;
    // 19:05 shows the clock setting plainly: "7:05 PM" on a 12-hour system and "19:05" on a
    // 24-hour one.
    const QDateTime evening(QDate(2026, 3, 7), QTime(19, 5));
    struct Case {
        const char* name;
        SyncStatus status;
        QString icon;
        QString text;
        bool error;
        bool twentyFourHour = false;
    };
    // The cases fix which part of the status wins. A message is ignored while syncing and when
    // offline alone, but replaces the standard text when offline over the LAN, on an error and
    // when idle. An idle status with a message is coloured as an error, because it reports
    // rejected operations. The morning case keeps the leading zero: 08:05.
    const Case cases[] = {
        {"syncing", {.phase = P::syncing, .message = QStringLiteral("x")}, "sync", "Sincronizando…", false},
        {"offline over the LAN", {.phase = P::offline, .lanLinked = true}, "lan_outlined",
         "Sin internet. Conectado por la red del local.", false},
        {"offline over the LAN, message", {.phase = P::offline, .message = QStringLiteral("Hub en C1"), .lanLinked = true},
         "lan_outlined", "Hub en C1", false},
        {"offline alone", {.phase = P::offline, .message = QStringLiteral("ignorado")}, "cloud_off",
         "Sin conexión. Puedes seguir trabajando; se enviará al volver.", true},
        {"error", {.phase = P::error}, "error_outline", "Error al sincronizar", true},
        {"error with message", {.phase = P::error, .message = QStringLiteral("Token vencido")}, "error_outline",
         "Token vencido", true},
        {"idle with rejections", {.phase = P::idle, .message = QStringLiteral("2 operaciones rechazadas")},
         "cloud_done_outlined", "2 operaciones rechazadas", true},
        {"idle after a run", {.phase = P::idle, .lastSyncAt = evening}, "cloud_done_outlined", "Sincronizado 7:05 PM", false},
        {"idle after a run, 24-hour system", {.phase = P::idle, .lastSyncAt = evening}, "cloud_done_outlined",
         "Sincronizado 19:05", false, true},
        {"idle after a morning run, 24-hour system", {.phase = P::idle, .lastSyncAt = QDateTime(QDate(2026, 3, 7), QTime(8, 5))},
         "cloud_done_outlined", "Sincronizado 08:05", false, true},
        {"never synced", {.phase = P::idle}, "cloud_done_outlined", "Aún sin sincronizar", false},
    };
    for (const auto& k : cases) {
        const auto look = SyncBar::lookOf(k.status, k.twentyFourHour);
        EXPECT_EQ(look.icon, k.icon) << k.name;
        EXPECT_EQ(look.text, k.text) << k.name;
        EXPECT_EQ(look.error, k.error) << k.name;
    }
    Session s = DemoRoles::demoSession(AppRole::cajero);
    s.terminalCode = QStringLiteral("C1");
    s.branchName = QStringLiteral("Centro");
    // The line joins branch, terminal and status. Without counts the last part is left out
    // entirely and not shown as zeros.
    EXPECT_EQ(SyncBar::lineOf(s, SyncStatus{}, std::nullopt), QStringLiteral("Centro · C1  ·  Aún sin sincronizar"));
    EXPECT_EQ(SyncBar::lineOf(s, SyncStatus{.lastSyncAt = evening}, std::nullopt, true),
              QStringLiteral("Centro · C1  ·  Sincronizado 19:05"));
    // Dishes come first and tables second, so 42 and 12 must not change places.
    EXPECT_EQ(SyncBar::lineOf(s, SyncStatus{}, LocalCounts{42, 12}),
              QStringLiteral("Centro · C1  ·  Aún sin sincronizar  ·  42 platillos, 12 mesas"));
}

// A connected waiter: the bar under the app bar, the button off while a sync runs.
TEST_F(HomeScreenTest, ConnectedSessionShowsTheSyncBar) {
    test::StaffServer server;
    // The address and token are stored before the sign-in below, so that the first sync finds
    // them.
    test::await(shell.settings().write(keys::serverUrl, server.baseUrl()));
    test::await(shell.secrets->write(keys::secureToken, QStringLiteral("tok")));
    Session s = DemoRoles::demoSession(AppRole::mesero);
    // The terminal code is what makes the session a connected one and gives the screen its sync
    // bar.
    s.terminalCode = QStringLiteral("C1");
    s.branchName = QStringLiteral("Centro");
    auto* home = signIn(s);
    ASSERT_NE(home, nullptr);
    ASSERT_NE(home->syncBar(), nullptr);
    // Nobody has pressed the button yet: the wait is for the sync that the sign-in starts by
    // itself.
    ASSERT_TRUE(test::waitUntil([&] {
        return home->syncBar()->textLabel()->text().startsWith(QStringLiteral("Centro · C1  ·  Sincronizado "));
    }));
    // Counts of zero are still written out, unlike counts that are not known.
    EXPECT_TRUE(home->syncBar()->textLabel()->text().endsWith(QStringLiteral("  ·  0 platillos, 0 mesas")));
    EXPECT_TRUE(home->syncBar()->refreshButton()->isEnabled());
    app->screenshots(QStringLiteral("home_connected"));

    // A slow pull: the run is visible as it happens.
    server.on("GET", QStringLiteral("/api/v1/staff/sync/pull"),
              test::ScriptedResponse::json(test::StaffServer::defaultPullAnswer()).after(400));
    QTest::mouseClick(home->syncBar()->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !home->syncBar()->refreshButton()->isEnabled(); }));
    EXPECT_TRUE(home->syncBar()->textLabel()->text().contains(QStringLiteral("Sincronizando…")));
    EXPECT_TRUE(test::waitUntil([&] { return home->syncBar()->refreshButton()->isEnabled(); }));
}

// Ready notices for roles that take orders at tables and the driver's position reports start only
// on a connected terminal with a known user.
TEST(HomeScreenBackground, StartedOnlyForConnectedUsers) {
    // connected and userId describe the session; notices and tracker are what should be running as
    // a result.
    struct Case {
        const char* name;
        AppRole role;
        bool connected;
        bool userId;
        bool notices;
        bool tracker;
    };
    // The waiter rows vary one condition at a time: losing the terminal or the user id is enough
    // to stop the notices. The driver gets the tracker and no notices, and the cashier the
    // reverse.
    const Case cases[] = {
        {"demo waiter", AppRole::mesero, false, true, false, false},
        {"connected waiter", AppRole::mesero, true, true, true, false},
        {"connected waiter without user", AppRole::mesero, true, false, false, false},
        {"connected cashier", AppRole::cajero, true, true, true, false},
        {"connected driver", AppRole::repartidor, true, true, false, true},
        {"demo driver", AppRole::repartidor, false, true, false, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        test::StaffServer server;
        // Stands in for the device, so the driver case does not ask the machine running the test
        // for a position.
        auto location = std::make_shared<test::FakeLocationService>();
        test::ShellContainer shell({locationServiceProvider.overrideWithValue(location)});
        // Set for the demo cases too, so that the terminal code alone separates them from the
        // connected ones.
        test::await(shell.settings().write(keys::serverUrl, server.baseUrl()));
        test::await(shell.secrets->write(keys::secureToken, QStringLiteral("tok")));
        Session s = DemoRoles::demoSession(k.role);
        if (k.connected) s.terminalCode = QStringLiteral("C1");
        if (!k.userId) s.userId.reset();
        test::AppWindow app(shell);
        shell->notifier(sessionProvider).signIn(s);
        auto* home = app.waitForRoot<HomeScreen>();
        ASSERT_NE(home, nullptr);
        EXPECT_EQ(!home->findChildren<ReadyNotices*>().isEmpty(), k.notices);
        auto& tracker = shell->read(driverTrackerProvider);
        // Asks who is tracked, not whether a report was sent, so the case does not need a delivery
        // under way.
        EXPECT_EQ(tracker.trackedUser().has_value(), k.tracker);
        // A round still running would use the container and server, which are destroyed at the end
        // of this pass. The tracker is stopped and waited for first.
        tracker.stop();
        ASSERT_TRUE(test::waitUntil([&] { return !tracker.isBusy(); }));
    }
}
