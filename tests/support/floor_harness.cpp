/*
 * Sets up what a screen test needs and drives it: a container that uses the test's database and
 * secret store, and a window with a navigator and message bar. Screens are pushed, events and
 * layouts are settled, and then options are read or clicked in the topmost panel. Teardown clears
 * the screens first and disposes the container last.
 */
#include "support/floor_harness.h"

#include "core/data/local/demo_data.h"
#include "core/data/local/settings_keys.h"
#include "core/providers/sync_providers.h"
#include "support/await.h"
#include "support/wait.h"
#include "ui/kit/list_tile.h"
#include "ui/kit/overlay_panel.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

namespace qv::test {

FloorHarness::FloorHarness(std::vector<ProviderOverride> overrides, QSize size) {
    // The harness's database member stays the owner, so this shared pointer must not delete it.
    std::shared_ptr<db::AppDatabase> shared(database.db.get(), [](db::AppDatabase*) {});
    overrides.push_back(databaseProvider.overrideWithValue(shared));
    overrides.push_back(secureStoreProvider.overrideWithValue(secrets));
    container = std::make_unique<Container>(std::move(overrides));
    window.resize(size);
    navigator = new ui::Navigator(&window);
    navigator->setGeometry(window.rect());
    navigator->setRoot(new QWidget);
    messageBar = new ui::MessageBar(&window);
    _syncWatch = container->notifier(syncControllerProvider).listen([this](const SyncStatus& s) {
        if (s.phase == SyncPhase::syncing) ++_syncRuns;
    });
}

// The listener goes first, so that teardown cannot add to the count. Pages are popped and posted
// events handled while the container still exists.
FloorHarness::~FloorHarness() {
    _syncWatch.cancel();
    window.hide();
    navigator->popToRoot();
    settle();
    container->dispose();
}

void FloorHarness::seedDemo() { await(DemoData(*database, database.settings()).ensureLoaded()); }

void FloorHarness::connectToServer() {
    await(database.settings().write(QString::fromLatin1(keys::serverUrl), server.baseUrl()));
    await(secrets->write(QString::fromLatin1(keys::secureToken), QStringLiteral("token-de-prueba")));
}

void FloorHarness::settle() {
    handlePosted();
    EXPECT_TRUE(layoutsDone(&window));
}

void FloorHarness::handlePosted() {
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void FloorHarness::screenshots(const QString& name) {
    static ThemeController* controller = new ThemeController;
    const QString dir = QStringLiteral(QUENVIRA_BUILD_DIR "/screenshots");
    QDir().mkpath(dir);
    for (const auto& [brightness, suffix] : {std::pair{Brightness::Light, "light"}, std::pair{Brightness::Dark, "dark"}}) {
        controller->setBrightness(brightness);
        EXPECT_TRUE(layoutsDone(&window));
        window.grab().toImage().save(dir + QLatin1Char('/') + name + QLatin1Char('_') + QLatin1String(suffix) + ".png");
    }
    // Light is put back, so that what follows does not depend on whether screenshots were taken.
    controller->setBrightness(Brightness::Light);
    EXPECT_TRUE(layoutsDone(&window));
}

// Gives an empty list when no panel is open, the same as for a panel without list tiles.
QStringList FloorHarness::options() {
    QStringList out;
    if (auto* panel = ui::OverlayPanel::topmost(&window))
        for (auto* tile : panel->findChildren<ui::ListTile*>()) out << tile->titleLabel()->text();
    return out;
}

bool FloorHarness::choose(const QString& title) {
    auto* panel = ui::OverlayPanel::topmost(&window);
    if (!panel) return false;
    for (auto* tile : panel->findChildren<ui::ListTile*>()) {
        if (tile->titleLabel()->text() == title) {
            QTest::mouseClick(tile, Qt::LeftButton);
            // Returns at once: the click may close the panel and leave the other tile pointers
            // dangling.
            return true;
        }
    }
    return false;
}

}  // namespace qv::test
