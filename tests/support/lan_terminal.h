#pragma once

// One terminal of a branch for LAN hub tests: its own SQLite file, the same small catalogue as
// every other terminal, the real repositories, applier, hub store and LAN exchange. A terminal
// serves the hub with a real IoHubServer on 127.0.0.1 and a free port.

#include "core/data/local/settings_keys.h"
#include "core/data/repositories/cashier_repository.h"
#include "core/data/repositories/kitchen_repository.h"
#include "core/data/repositories/order_repository.h"
#include "core/domain/status_words.h"
#include "core/hub/http_hub_client.h"
#include "core/hub/hub_store.h"
#include "core/hub/io_hub_server.h"
#include "core/hub/local_op_applier.h"
#include "core/security/memory_secure_store.h"
#include "core/sync/lan_sync.h"

#include "support/await.h"
#include "support/test_database.h"

#include <memory>

namespace qv::test {

inline constexpr qint64 catalogueBurger = 1;   // L 150.00, 15 % included, station 1
inline constexpr qint64 catalogueSoda = 2;     // L 35.00, 15 % included, station 2
inline constexpr qint64 catalogueCheese = 11;  // option of the burger, L 20.00
inline constexpr qint64 cashMethod = 1;

// Products, options, stations, tables 1-4 and cash as a payment method.
inline void seedCatalogue(const db::AppDatabase& d) {
    using namespace qv::db;
    await(d.batch([](AppDatabase::Batch& b) {
        const auto& db = b.db();
        for (qint64 s : {1, 2}) {
            auto st = KitchenStationsCompanion::insert({.name = QStringLiteral("Estación %1").arg(s)});
            st.id = s;
            b.insert(db.kitchenStations(), st);
        }
        auto cat = CategoriesCompanion::insert({.name = QStringLiteral("Platos")});
        cat.id = qint64(1);
        b.insert(db.categories(), cat);
        auto burger = ProductsCompanion::insert({.categoryId = qint64(1), .sku = QStringLiteral("HAM"),
                                                 .name = QStringLiteral("Hamburguesa"), .priceCents = qint64(15000),
                                                 .taxRatePercent = 15.0});
        burger.id = catalogueBurger;
        burger.kitchenStationId = std::optional<qint64>(1);
        b.insert(db.products(), burger);
        auto soda = ProductsCompanion::insert({.categoryId = qint64(1), .sku = QStringLiteral("REF"),
                                               .name = QStringLiteral("Refresco"), .priceCents = qint64(3500),
                                               .taxRatePercent = 15.0});
        soda.id = catalogueSoda;
        soda.kitchenStationId = std::optional<qint64>(2);
        b.insert(db.products(), soda);
        auto group = ModifierGroupsCompanion::insert({.name = QStringLiteral("Extras")});
        group.id = qint64(1);
        b.insert(db.modifierGroups(), group);
        auto cheese = ModifiersCompanion::insert({.groupId = qint64(1), .name = QStringLiteral("Queso")});
        cheese.id = catalogueCheese;
        cheese.priceCents = qint64(2000);
        b.insert(db.modifiers(), cheese);
        for (qint64 t = 1; t <= 4; ++t) {
            auto table = DiningTablesCompanion::insert({.area = QStringLiteral("Salón"), .name = QStringLiteral("Mesa %1").arg(t)});
            table.id = t;
            b.insert(db.diningTables(), table);
        }
        auto cash = PaymentMethodsCompanion::insert({.name = QStringLiteral("Efectivo"), .type = paymentMethodType::efectivo});
        cash.id = cashMethod;
        b.insert(db.paymentMethods(), cash);
    }));
}

struct LanTerminal {
    explicit LanTerminal(const QString& terminalCode, const QString& hubKey = QStringLiteral("clave-del-local"),
                         HttpHubClient::Timeouts timeouts = {}) : client(timeouts) {
        seedCatalogue(*db);
        await(settings.write(QString::fromLatin1(keys::terminalCode), terminalCode));
        if (!hubKey.isEmpty()) await(secrets.write(QString::fromLatin1(keys::secureHubKey), hubKey));
    }

    // Starts serving the hub on 127.0.0.1 with a free port and makes this terminal the hub.
    QString serve(const QString& key = QStringLiteral("clave-del-local")) {
        server = std::make_unique<IoHubServer>(HubServerOptions{.bindAddress = QHostAddress(QHostAddress::LocalHost),
                                                                .port = 0,
                                                                .addresses = [] { return QList<QHostAddress>{}; }});
        const auto address = server->start(key, store);
        if (!address) throw std::runtime_error("the hub did not start");
        lan.setHub(&store);
        return *address;
    }
    void stopServing() {
        if (server) server->stop();
        lan.setHub(nullptr);
    }
    // Where this terminal finds the hub, as a pull would have stored it.
    void useHub(const QString& address) { await(settings.write(QString::fromLatin1(keys::hubAddress), address)); }
    // `capMs` only guards against a hang: an exchange over a throttled link on a loaded machine may
    // take long.
    void exchange(int capMs = 30000) { await(lan.exchange(), capMs); }

    std::optional<qv::db::Order> order(const QString& id) {
        return await(db->getSingleOrNull(qv::db::select(db->orders()).where(db->orders().id.equals(id))));
    }
    QList<qv::db::OrderItem> lines(const QString& orderId) {
        return await(db->get(qv::db::select(db->orderItems())
                                 .where(db->orderItems().orderId.equals(orderId))
                                 .orderBy({db->orderItems().createdAt.asc(), db->orderItems().id.asc()})));
    }
    std::optional<qv::db::DiningTable> table(qint64 id) {
        return await(db->getSingleOrNull(qv::db::select(db->diningTables()).where(db->diningTables().id.equals(id))));
    }
    QList<qv::db::OutboxOp> outbox() { return await(db->get(qv::db::select(db->outboxOps()).orderBy({db->outboxOps().rowidAsc()}))); }

    TestDatabase db;
    qv::db::SettingsStore settings{*db};
    MemorySecureStore secrets;
    HttpHubClient client;
    LocalOpApplier applier{*db};
    HubStore store{*db, applier};
    LanSync lan{*db, settings, client, applier, secrets};
    OrderRepository orders{*db};
    KitchenRepository kitchen{*db};
    CashierRepository cashier{*db, qv::db::SettingsStore(*db)};
    std::unique_ptr<IoHubServer> server;
};

}  // namespace qv::test
