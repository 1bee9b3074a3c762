#include "core/data/local/settings_keys.h"
#include "core/providers/shell_providers.h"
#include "features/home/home_screen.h"
#include "features/home/module_card.h"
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
        app = std::make_unique<test::AppWindow>(shell);
        shell->notifier(sessionProvider).signIn(session);
        return app->waitForRoot<HomeScreen>();
    }
    test::ShellContainer shell;
    std::unique_ptr<test::AppWindow> app;
};

TEST_F(HomeScreenTest, FollowsTheBranchProfileAndTellsThePhaseOfCardsWithoutScreen) {
    auto* home = signIn(DemoRoles::demoSession(AppRole::cajero));
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->appBar()->title(), QStringLiteral("Jorge Castillo · Cajero"));
    test::waitUntil([&] { return shown(home).size() == modulesOf(AppRole::cajero).size(); });
    EXPECT_EQ(shown(home), modulesOf(AppRole::cajero));
    app->screenshots(QStringLiteral("home"));

    test::await(shell.settings().write(keys::branch, R"({"offers":{"dine_in":true,"pickup":true,"delivery":false}})"));
    ASSERT_TRUE(test::waitUntil([&] {
        return shown(home) == QList<AppModule>{AppModule::caja, AppModule::mapaDeMesas, AppModule::recepcion, AppModule::relojChecador};
    }));

    // A card whose screen is not there says in which phase it comes.
    ModuleCard* till = home->cards().first();
    ASSERT_FALSE(till->hasTarget());
    EXPECT_EQ(till->phaseLabel()->text(), QStringLiteral("Fase ") + QString::number(phase(AppModule::caja)));
    QTest::mouseClick(till, Qt::LeftButton);
    EXPECT_EQ(app->message(), QStringLiteral("\"Caja\" se construye en la fase ") + QString::number(phase(AppModule::caja)) +
                                  QStringLiteral("."));
}

TEST_F(HomeScreenTest, TimeClockWithoutUserIdHasNoTarget) {
    Session s = DemoRoles::demoSession(AppRole::mesero);
    s.userId.reset();
    auto* home = signIn(s);
    ASSERT_NE(home, nullptr);
    ModuleCard* clock = nullptr;
    test::waitUntil([&] {
        for (auto* c : home->cards()) {
            if (c->module() == AppModule::relojChecador) clock = c;
        }
        return clock != nullptr;
    });
    ASSERT_NE(clock, nullptr);
    EXPECT_FALSE(clock->hasTarget());
    EXPECT_EQ(clock->phaseLabel()->text(), QStringLiteral("Fase 7"));
    QTest::mouseClick(clock, Qt::LeftButton);
    EXPECT_EQ(app->message(), QStringLiteral("\"Entrada y salida\" se construye en la fase 7."));
}

// The chip counts operations waiting to be sent, except on customer and table-tablet screens.
TEST_F(HomeScreenTest, PendingChip) {
    struct Case {
        AppRole role;
        int pending;
        bool chip;
    };
    const Case cases[] = {{AppRole::mesero, 0, false}, {AppRole::mesero, 1, true}, {AppRole::comensal, 2, false},
                          {AppRole::mesa, 2, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(name(k.role).toStdString() + " " + std::to_string(k.pending));
        test::ShellContainer fresh;
        test::AppWindow window(fresh);
        fresh->notifier(sessionProvider).signIn(DemoRoles::demoSession(k.role));
        auto* home = window.waitForRoot<HomeScreen>();
        ASSERT_NE(home, nullptr);
        if (k.pending > 0) {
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
            ASSERT_TRUE(test::waitUntil([&] { return fresh->read(pendingOpsProvider).valueOr(-1) == k.pending; }));
            QCoreApplication::processEvents();
            EXPECT_FALSE(home->pendingChip()->isVisible());
        }
    }
}
