#pragma once

#include "core/data/local/demo_data.h"
#include "core/di/container.h"
#include "core/providers/core_providers.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/navigator.h"
#include "ui/theme/theme_controller.h"

#include "support/await.h"
#include "support/test_database.h"
#include "support/wait.h"

#include <QDir>
#include <QTest>
#include <QWidget>

#include <memory>

namespace qv::test {

// The folder the screens' pictures go to.
inline QString screenshotDir() {
    const QString dir = QStringLiteral(QUENVIRA_BUILD_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir;
}

inline ThemeController& themeController() {
    ThemeController::current();
    static auto* controller = new ThemeController;
    return *controller;
}

// Saves the window in the current theme; false when it could not be written.
inline bool saveShot(QWidget& window, const QString& name) {
    if (!layoutsDone(&window)) return false;
    return window.grab().toImage().save(screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// A real database in a temporary folder shared by a container, optionally seeded with the
// demonstration restaurant.
struct Floor {
    explicit Floor(std::vector<ProviderOverride> extra = {}) {
        std::shared_ptr<db::AppDatabase> shared(database.db.get(), [](db::AppDatabase*) {});
        std::vector<ProviderOverride> overrides{databaseProvider.overrideWithValue(shared)};
        for (auto& o : extra) overrides.push_back(std::move(o));
        container = std::make_unique<Container>(std::move(overrides));
    }
    ~Floor() { container->dispose(); }

    db::AppDatabase& db() { return *database; }
    void seedDemo() { await(DemoData(db(), database.settings()).ensureLoaded()); }
    // A kitchen printer on 127.0.0.1 for one station (none: lines without station).
    void addKitchenPrinter(quint16 port, std::optional<qint64> stationId) {
        auto c = db::PrintersCompanion::insert({.name = QStringLiteral("Cocina %1").arg(port),
                                                .purpose = QStringLiteral("comanda"),
                                                .connection = QStringLiteral("lan")});
        c.kitchenStationId = stationId;
        c.address = std::optional<QString>(QStringLiteral("127.0.0.1"));
        c.port = port;
        await(db().insert(db().printers(), c));
    }

    TestDatabase database;
    std::unique_ptr<Container> container;
};

// A window with a navigator and the application's message bar, as the root view sets up.
struct TestWindow {
    explicit TestWindow(QSize size = {1100, 760}) {
        window.resize(size);
        navigator = new ui::Navigator(&window);
        navigator->setGeometry(window.rect());
        navigator->setRoot(new QWidget);
        bar = new ui::MessageBar(&window);
        window.show();
    }
    QWidget window;
    ui::Navigator* navigator;
    ui::MessageBar* bar;
};

}  // namespace qv::test

#include "core/data/repositories/session.h"
#include "core/domain/op_types.h"

namespace qv::test {

inline Session waiterSession(std::optional<QString> terminal = QStringLiteral("T01"), AppRole role = AppRole::mesero) {
    Session s;
    s.role = role;
    s.displayName = QStringLiteral("Ana Castillo");
    s.userId = 7;
    s.terminalCode = terminal;
    return s;
}

// The operation types of the outbox in the order they were recorded.
inline QStringList outboxTypes(db::AppDatabase& d) {
    QStringList types;
    for (const auto& op : await(d.get(db::select(d.outboxOps()).orderBy({d.outboxOps().rowidAsc()})))) types << op.type;
    return types;
}

// The lines of an order, by creation.
inline QList<db::OrderItem> linesOf(db::AppDatabase& d, const QString& orderId) {
    const auto& items = d.orderItems();
    return await(d.get(db::select(items).where(items.orderId.equals(orderId)).orderBy({items.createdAt.asc(), items.id.asc()})));
}

inline QList<db::Order> allOrders(db::AppDatabase& d) { return await(d.get(db::select(d.orders()))); }

}  // namespace qv::test
