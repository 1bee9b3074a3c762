#pragma once

// A window with a navigator and the application's message bar over a container whose database is
// a real file in a temporary folder and whose staff server is the local double. The floor
// screens' tests push their screen here, drive it and take its screenshots.

#include "core/di/container.h"
#include "core/providers/core_providers.h"
#include "core/security/memory_secure_store.h"
#include "support/staff_server.h"
#include "support/test_database.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace qv::test {

class FloorHarness {
public:
    explicit FloorHarness(std::vector<ProviderOverride> overrides = {}, QSize size = {1100, 760});
    ~FloorHarness();

    // The demonstration restaurant (menu, tables, stations, drivers, deliveries).
    void seedDemo();
    // Server address and access token, so the staff server client reaches the double.
    void connectToServer();

    // Pushes `page` on the navigator, shows the window and gives the page.
    template <class P>
    P* show(P* page) {
        _pushes.push_back(std::make_unique<QCoro::Task<QVariant>>(navigator->push(page)));
        window.show();
        settle();
        return page;
    }
    // Handles what is posted and lays the window out; waits for nothing else (a test waits for
    // the answer it needs by its condition).
    void settle();
    // Handles what is posted so far and what that posts in turn (layouts, answers already in):
    // a fixed number of rounds, however long they take.
    static void handlePosted();
    // Writes build/screenshots/<name>_light.png and _dark.png of the window.
    void screenshots(const QString& name);
    QString messageText() const { return messageBar->isShowing() ? messageBar->text() : QString(); }
    // The titles of the options the topmost sheet or dialog lists.
    QStringList options();
    // Taps the topmost sheet's or dialog's option whose title is `title`; false when there is none.
    [[nodiscard]] bool choose(const QString& title);
    // How many syncs the screens have started (each one turns the controller's status to syncing).
    int syncRuns() const { return _syncRuns; }

    TestDatabase database;
    StaffServer server;
    std::shared_ptr<MemorySecureStore> secrets = std::make_shared<MemorySecureStore>();
    std::unique_ptr<Container> container;
    QWidget window;
    ui::Navigator* navigator;
    ui::MessageBar* messageBar;

private:
    std::vector<std::unique_ptr<QCoro::Task<QVariant>>> _pushes;
    Subscription _syncWatch;
    int _syncRuns = 0;
};

}  // namespace qv::test
