#pragma once

// One terminal of the branch for a whole day: its "disk" (a temporary folder with its own
// database file, and the platform's secret store) outlives its "process" (the database object,
// the service container and the window), so a test can kill the process and start it again
// over the same file.

#include "app/resto_app.h"
#include "core/data/local/app_database.h"
#include "core/data/local/settings_store.h"
#include "core/di/container.h"
#include "core/hub/http_hub_client.h"
#include "core/hub/hub_server.h"
#include "core/providers/core_providers.h"
#include "core/providers/shell_providers.h"
#include "core/providers/sync_providers.h"
#include "core/security/memory_secure_store.h"
#include "core/sync/sync_controller.h"
#include "features/home/home_screen.h"
#include "features/home/module_card.h"
#include "features/start/connect_wizard.h"
#include "features/start/pin_pad.h"
#include "features/start/start_screen.h"
#include "ui/kit/button.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/navigator.h"
#include "ui/kit/text_field.h"
#include "ui/theme/theme_controller.h"

#include "support/await.h"
#include "support/wait.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace qv::test {

// The terminal's real hub client, naming each step of an exchange with the hub as it reaches it
// ("send", "sent", "fetch", "fetched"), so a test can kill the terminal at a step, not at a time.
class AnnouncingHubClient : public HubClient {
public:
    explicit AnnouncingHubClient(QStringList& steps) : _steps(steps) {}

    QCoro::Task<HubPage> fetch(QString address, QString key, qint64 since) override {
        _steps << QStringLiteral("fetch");
        HubPage page = co_await _inner.fetch(std::move(address), std::move(key), since);
        _steps << QStringLiteral("fetched");
        co_return page;
    }
    QCoro::Task<QString> send(QString address, QString key, QList<RelayedOp> ops) override {
        _steps << QStringLiteral("send");
        QString hub = co_await _inner.send(std::move(address), std::move(key), std::move(ops));
        _steps << QStringLiteral("sent");
        co_return hub;
    }

private:
    QStringList& _steps;
    HttpHubClient _inner;
};

class DayTerminal {
public:
    explicit DayTerminal(QString code) : code(std::move(code)) { start(); }
    ~DayTerminal() { kill(); }

    // Starts the program over the terminal's disk.
    void start() {
        database = std::make_shared<db::AppDatabase>(db::DatabasePaths{disk.path() + "/docs", disk.path() + "/tmp"});
        std::vector<ProviderOverride> overrides;
        overrides.push_back(databaseProvider.overrideWithValue(database));
        overrides.push_back(secureStoreProvider.overrideWithValue(secrets));
        overrides.push_back(hubServerProvider.overrideWith([](Ref&) {
            // 127.0.0.1 and a free port; with no LAN interface the hub advertises 127.0.0.1.
            return createPlatformHubServer(HubServerOptions{.bindAddress = QHostAddress(QHostAddress::LocalHost),
                                                            .port = 0,
                                                            .addresses = [] { return QList<QHostAddress>{}; }});
        }));
        overrides.push_back(hubClientProvider.overrideWith([this](Ref&) -> std::shared_ptr<HubClient> {
            return std::make_shared<AnnouncingHubClient>(hubSteps);
        }));
        overrides.push_back(syncControllerProvider.overrideWith([](Ref& ref) {
            using namespace std::chrono_literals;
            return makeSyncController(
                ref, SyncController::Options{.realtimeInterval = [](std::chrono::seconds) { return 50ms; }});
        }));
        container = std::make_unique<Container>(std::move(overrides));
        window = std::make_unique<QWidget>();
        window->resize(1100, 760);
        root = new app::RestoApp(*container, window.get());
        root->setGeometry(window->rect());
        window->show();
    }

    // Drops every object of the program; the database file and the stored secrets stay.
    void kill() {
        if (!container) return;
        window.reset();
        if (container->isBuilt(syncControllerProvider)) {
            auto& sync = container->notifier(syncControllerProvider);
            sync.stop();
            if (!waitUntil([&] { return !sync.isRunning(); }, 20000)) ADD_FAILURE() << code.toStdString() << ": sync never stopped";
        }
        container->dispose();
        container.reset();
        database.reset();
    }

    db::AppDatabase& db() { return *database; }
    db::SettingsStore settings() const { return db::SettingsStore(*database); }
    SyncController& sync() { return container->notifier(syncControllerProvider); }
    Session session() const { return *container->read(sessionProvider); }
    ui::Navigator* nav() const { return root->navigator(); }
    QString message() const { return root->messageBar()->isShowing() ? root->messageBar()->text() : QString(); }

    template <class T>
    T* rootAs() const {
        return qobject_cast<T*>(root->navigator()->root());
    }
    template <class T>
    T* top() const {
        return qobject_cast<T*>(root->navigator()->top());
    }

    // Taps the module's card on the home screen and gives the screen it opens (null when none).
    template <class S>
    S* openModule(AppModule module) {
        auto* home = rootAs<features::HomeScreen>();
        if (!home) return nullptr;
        features::ModuleCard* card = nullptr;
        for (auto* c : home->cards())
            if (c->module() == module) card = c;
        if (!card) return nullptr;
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        S* screen = nullptr;
        return waitUntil([&] { return (screen = top<S>()) != nullptr; }) ? screen : nullptr;
    }

    // The connection wizard with the terminal's connection code, then the PIN.
    [[nodiscard]] bool connectAndSignIn(const QString& connectionCode, const QString& pin = QStringLiteral("1234")) {
        features::StartScreen* start = nullptr;
        if (!waitUntil([&] { return (start = rootAs<features::StartScreen>()) && start->wizard() && start->wizard()->isVisible(); }, 10000))
            return false;
        auto* wizard = start->wizard();
        wizard->serverField()->lineEdit()->clear();
        QTest::keyClicks(wizard->serverField()->lineEdit(), connectionCode);
        QTest::mouseClick(wizard->connectButton(), Qt::LeftButton);
        if (!waitUntil([&] { return start->pinPad() && start->pinPad()->isVisible(); }, 10000)) return false;
        return typePin(start->pinPad(), pin);
    }
    [[nodiscard]] bool typePin(features::PinPad* pad, const QString& pin) {
        for (const QChar d : pin) QTest::mouseClick(pad->digitKey(d.digitValue()), Qt::LeftButton);
        QTest::mouseClick(pad->enterKey(), Qt::LeftButton);
        return waitUntil([&] { return rootAs<features::HomeScreen>() != nullptr; }, 10000);
    }

    // Writes build/screenshots/day_<name>_light.png and _dark.png of the window as it is.
    void screenshots(const QString& name) {
        const QString dir = QStringLiteral(QUENVIRA_BUILD_DIR "/screenshots");
        QDir().mkpath(dir);
        for (const auto brightness : {Brightness::Light, Brightness::Dark}) {
            root->theme()->setBrightness(brightness);
            EXPECT_TRUE(layoutsDone(window.get()));
            const QString suffix = brightness == Brightness::Light ? QStringLiteral("_light.png") : QStringLiteral("_dark.png");
            const QImage shot = window->grab().toImage();
            shot.save(dir + QStringLiteral("/day_") + name + suffix);
            // A small light copy for the README.
            if (brightness == Brightness::Light)
                shot.scaledToWidth(640, Qt::SmoothTransformation).save(dir + QStringLiteral("/day_") + name + QStringLiteral("_small.png"));
        }
        root->theme()->setBrightness(Brightness::Light);
    }

    // One sync run of this terminal, to its end.
    // A run already under way takes the request as one more run, so wait for both.
    void syncNow() {
        await(sync().syncNow());
        EXPECT_TRUE(waitUntil([&] { return !sync().isRunning(); }, 20000)) << code.toStdString() << ": sync never ended";
    }

    QList<db::OutboxOp> outbox() { return await(db().get(db::select(db().outboxOps()).orderBy({db().outboxOps().rowidAsc()}))); }
    QList<db::OutboxOp> pendingOps() {
        QList<db::OutboxOp> out;
        for (const auto& op : outbox())
            if (op.status == QLatin1String("pendiente")) out << op;
        return out;
    }
    std::optional<db::Order> order(const QString& id) {
        return await(db().getSingleOrNull(db::select(db().orders()).where(db().orders().id.equals(id))));
    }
    QList<db::Order> orders() { return await(db().get(db::select(db().orders()).orderBy({db().orders().id.asc()}))); }
    QList<db::OrderItem> lines(const QString& orderId) {
        const auto& t = db().orderItems();
        return await(db().get(db::select(t).where(t.orderId.equals(orderId)).orderBy({t.createdAt.asc(), t.id.asc()})));
    }
    std::optional<QString> setting(const char* key) { return await(settings().read(QString::fromLatin1(key))); }

    const QString code;
    QTemporaryDir disk;
    std::shared_ptr<MemorySecureStore> secrets = std::make_shared<MemorySecureStore>();
    std::shared_ptr<db::AppDatabase> database;
    std::unique_ptr<Container> container;
    std::unique_ptr<QWidget> window;
    app::RestoApp* root = nullptr;
    // The steps of its exchanges with the hub so far, across restarts (see AnnouncingHubClient).
    QStringList hubSteps;
};

}  // namespace qv::test
