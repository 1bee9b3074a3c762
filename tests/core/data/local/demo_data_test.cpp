#include "core/data/local/demo_data.h"
#include "core/data/local/query.h"
#include "core/data/local/settings_keys.h"
#include "support/test_database.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::db;
using qv::test::await;
using qv::test::TestDatabase;

namespace {

const QString kRefusedMessage =
    "Este dispositivo ya tiene los datos de un restaurante; el modo demostración solo funciona en un dispositivo sin "
    "datos.";

using Snapshot = QMap<QString, QList<QList<SqlValue>>>;

// Every row of every table, in row-id order.
Snapshot snapshot(AppDatabase& db) {
    return await(db.transaction([](Tx& tx) {
        Snapshot s;
        for (const TableSpec* t : allTableSpecs()) {
            QList<QList<SqlValue>> rows;
            for (const auto& r : tx.customSelect("SELECT * FROM " + quoteIdent(t->name) + " ORDER BY _rowid_"))
                rows << r.values();
            s.insert(t->name, rows);
        }
        return s;
    }));
}

// One row in every table but the settings, with ids the demo never uses.
void fillEveryTable(AppDatabase& db) {
    await(db.transaction([](Tx& tx) {
        for (const TableSpec* t : allTableSpecs()) {
            if (t->name == "sync_state") continue;
            QStringList names, marks;
            QList<SqlValue> values;
            for (const ColumnSpec& c : t->columns) {
                if (c.autoIncrement) continue;
                names << quoteIdent(c.sqlName);
                marks << "?";
                switch (c.type) {
                case ColumnType::Integer: values << SqlValue(qint64(1000)); break;
                case ColumnType::Boolean: values << SqlValue(qint64(1)); break;
                case ColumnType::Real: values << SqlValue(1.5); break;
                case ColumnType::DateTime: values << SqlValue(qint64(1714590000)); break;
                case ColumnType::Bytes: values << SqlValue(QByteArray("\x1b\x40")); break;
                case ColumnType::Text: values << SqlValue("x-" + c.sqlName); break;
                }
            }
            tx.customStatement("INSERT INTO " + quoteIdent(t->name) + " (" + names.join(", ") + ") VALUES (" +
                                   marks.join(", ") + ")",
                               values);
        }
    }));
}

QStringList settingKeys(AppDatabase& db) {
    QStringList keys;
    for (const auto& r : await(db.customSelect("SELECT key FROM sync_state ORDER BY key"))) keys << *r.readText("key");
    return keys;
}

class DemoDataTest : public ::testing::Test {
protected:
    TestDatabase db;
    SettingsStore settings = db.settings();
    QDateTime now = QDateTime(QDate(2024, 5, 1), QTime(13, 0, 0));
    DemoData demo{*db, settings, [this] { return now; }};

    std::optional<QString> setting(const char* key) { return await(settings.read(key)); }
};

}  // namespace

TEST_F(DemoDataTest, SeedingAnEmptyDeviceGivesTheDemoRestaurant) {
    EXPECT_FALSE(await(demo.isLoaded()));
    await(demo.ensureLoaded());
    EXPECT_TRUE(await(demo.isLoaded()));

    const auto& c = db->categories();
    EXPECT_EQ(await(db->get(select(c).orderBy({c.id.asc()}))),
              (QList<Category>{{1, "Entradas", 0, true}, {2, "Platos fuertes", 1, true}, {3, "Bebidas", 2, true}}));

    const auto& k = db->kitchenStations();
    EXPECT_EQ(await(db->get(select(k).orderBy({k.id.asc()}))),
              (QList<KitchenStation>{{1, "Cocina caliente"}, {2, "Barra"}}));

    const auto& p = db->products();
    EXPECT_EQ(await(db->get(select(p).orderBy({p.id.asc()}))),
              (QList<Product>{
                  {1, 1, 1, "ENT-01", "asset:assets/dishes/ent-01.jpg", "Anafre de frijoles", 12000, 15.0, true, true},
                  {2, 1, 1, "ENT-02", "asset:assets/dishes/ent-02.jpg", "Papas fritas", 7500, 15.0, true, true},
                  {3, 2, 1, "PLA-01", "asset:assets/dishes/pla-01.jpg", "Hamburguesa clásica", 18500, 15.0, true, true},
                  {4, 2, 1, "PLA-02", "asset:assets/dishes/pla-02.jpg", "Pollo a la plancha", 21000, 15.0, true, true},
                  {5, 2, 1, "PLA-03", "asset:assets/dishes/pla-03.jpg", "Baleada especial", 6500, 15.0, true, true},
                  {6, 3, 2, "BEB-01", "asset:assets/dishes/beb-01.jpg", "Café americano", 3500, 15.0, true, true},
                  {7, 3, 2, "BEB-02", "asset:assets/dishes/beb-02.jpg", "Café con leche", 4500, 15.0, true, true},
                  {8, 3, 2, "BEB-03", "asset:assets/dishes/beb-03.jpg", "Jugo de naranja natural", 5500, 15.0, true, true},
                  {9, 3, 2, "BEB-04", "asset:assets/dishes/beb-04.jpg", "Refresco en lata", 3500, 15.0, true, true},
                  {10, 3, 2, "BEB-05", "asset:assets/dishes/beb-05.jpg", "Cerveza nacional", 5500, 18.0, true, true},
              }));

    const auto& g = db->modifierGroups();
    EXPECT_EQ(await(db->get(select(g).orderBy({g.id.asc()}))),
              (QList<ModifierGroup>{{1, "Término de la carne", 1, 1}, {2, "Extras", 0, 3}}));

    const auto& m = db->modifiers();
    EXPECT_EQ(await(db->get(select(m).orderBy({m.id.asc()}))),
              (QList<Modifier>{{1, 1, "Medio", 0, 0, true},
                               {2, 1, "Tres cuartos", 0, 1, true},
                               {3, 1, "Bien cocido", 0, 2, true},
                               {4, 2, "Queso extra", 2000, 0, true},
                               {5, 2, "Aguacate", 2500, 1, true},
                               {6, 2, "Sin tomate", 0, 2, true}}));

    const auto links = await(db->customSelect("SELECT product_id, group_id FROM product_modifier_groups ORDER BY _rowid_"));
    QList<std::pair<qint64, qint64>> pairs;
    for (const auto& r : links) pairs.push_back({*r.readInt("product_id"), *r.readInt("group_id")});
    EXPECT_EQ(pairs, (QList<std::pair<qint64, qint64>>{{3, 1}, {3, 2}, {4, 2}, {5, 2}}));

    const auto& t = db->diningTables();
    EXPECT_EQ(await(db->get(select(t).orderBy({t.id.asc()}))),
              (QList<DiningTable>{{1, "Salón", "Mesa 1", 6, "libre", std::nullopt, 0, 0},
                                  {2, "Salón", "Mesa 2", 4, "libre", std::nullopt, 0, 0},
                                  {3, "Salón", "Mesa 3", 4, "libre", std::nullopt, 0, 0},
                                  {4, "Salón", "Mesa 4", 6, "libre", std::nullopt, 0, 0},
                                  {5, "Salón", "Mesa 5", 4, "libre", std::nullopt, 0, 0},
                                  {6, "Salón", "Mesa 6", 4, "libre", std::nullopt, 0, 0},
                                  {7, "Salón", "Mesa 7", 6, "libre", std::nullopt, 0, 0},
                                  {8, "Salón", "Mesa 8", 4, "libre", std::nullopt, 0, 0},
                                  {9, "Terraza", "Mesa 9", 4, "libre", std::nullopt, 0, 0},
                                  {10, "Terraza", "Mesa 10", 6, "libre", std::nullopt, 0, 0},
                                  {11, "Terraza", "Mesa 11", 4, "libre", std::nullopt, 0, 0},
                                  {12, "Terraza", "Mesa 12", 4, "libre", std::nullopt, 0, 0}}));

    const auto& pm = db->paymentMethods();
    EXPECT_EQ(await(db->get(select(pm).orderBy({pm.id.asc()}))),
              (QList<PaymentMethod>{{1, "Efectivo", "efectivo", false},
                                    {2, "Tarjeta", "tarjeta", true},
                                    {3, "Transferencia", "transferencia", true}}));

    EXPECT_EQ(setting(keys::branch),
              R"({"name":"Restaurante de demostración","legal_name":"Restaurante Demo S. de R.L.",)"
              R"("rtn":"08019999999999","address":"Barrio El Centro, Tegucigalpa","phone":"+504 2222-0000",)"
              R"("suggested_tip_percent":10})");
    EXPECT_EQ(setting(keys::demoData), "1");

    const auto& dp = db->deliveryPartners();
    const auto partners = await(db->get(select(dp).orderBy({dp.id.asc()})));
    ASSERT_EQ(partners.size(), 2);
    EXPECT_EQ(partners[0].id, 1);
    EXPECT_TRUE(partners[0].collectsPayment);
    EXPECT_TRUE(partners[0].delivers);
    EXPECT_EQ(partners[1].id, 2);
    EXPECT_FALSE(partners[1].collectsPayment);
    EXPECT_TRUE(partners[1].delivers);
    EXPECT_FALSE(partners[0].name.isEmpty());
    EXPECT_FALSE(partners[1].name.isEmpty());
    EXPECT_NE(partners[0].name, partners[1].name);

    // The demo driver and table-tablet users find their own rows.
    const QString driverName = QString::fromUtf8(DemoData::driverName);
    const auto& dr = db->drivers();
    const auto drivers = await(db->get(select(dr).orderBy({dr.id.asc()})));
    ASSERT_EQ(drivers.size(), 2);
    EXPECT_EQ(drivers[0], (Driver{6, driverName}));
    EXPECT_EQ(drivers[1].id, 60);
    EXPECT_FALSE(drivers[1].name.isEmpty());
    EXPECT_NE(drivers[1].name, driverName);
    EXPECT_EQ(DemoData::driverId, 6);
    EXPECT_EQ(await(db->getSingle(select(t).where(t.id.equals(DemoData::tableTabletTableId)))).name, "Mesa 5");

    const auto& d = db->deliveries();
    const auto deliveries = await(db->get(select(d).orderBy({d.orderId.asc()})));
    ASSERT_EQ(deliveries.size(), 2);
    EXPECT_EQ(deliveries[0],
              (Delivery{"DEMO-ENTREGA-1", "WEB-000012", "enviado", 43500, "pendiente", std::nullopt, std::nullopt,
                        "Centro y alrededores", 4000, "Col. Palmira, 2.ª calle, casa 12",
                        "Portón negro, frente a la pulpería", deliveries[0].customerName, "+504 9999-0000", 14.1016,
                        -87.1979, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, now.addSecs(-360)}));
    EXPECT_EQ(deliveries[1],
              (Delivery{"DEMO-ENTREGA-2", "WEB-000011", "listo", 28500, "en_camino", 6, driverName,
                        "Colonias del este", 7000, "Res. Lomas del Guijarro, bloque C, casa 4", std::nullopt,
                        deliveries[1].customerName, "+504 9888-1111", 14.0938, -87.1832, 14.0979, -87.1905,
                        now.addSecs(-60), std::nullopt, std::nullopt, std::nullopt, std::nullopt, now.addSecs(-1500)}));
    ASSERT_TRUE(deliveries[0].customerName && deliveries[1].customerName);
    EXPECT_NE(*deliveries[0].customerName, *deliveries[1].customerName);

    // Nothing else: no orders, no outbox operations, no print jobs.
    for (const TableBase* empty : {static_cast<const TableBase*>(&db->orders()), static_cast<const TableBase*>(&db->outboxOps()),
                                   static_cast<const TableBase*>(&db->printJobs()), static_cast<const TableBase*>(&db->printers())})
        EXPECT_EQ(await(db->count(*empty)), 0) << empty->actualTableName().toStdString();
}

TEST_F(DemoDataTest, EveryProductPictureIsShipped) {
    await(demo.ensureLoaded());
    const auto& p = db->products();
    for (const Product& product : await(db->get(select(p)))) {
        ASSERT_TRUE(product.imageUrl && product.imageUrl->startsWith("asset:"));
        const QString resource = ":/" + product.imageUrl->mid(6);
        EXPECT_TRUE(QFile::exists(resource)) << resource.toStdString();
        EXPECT_FALSE(QImage(resource).isNull()) << resource.toStdString();
    }
}

TEST_F(DemoDataTest, SecondCallChangesNothing) {
    await(demo.ensureLoaded());
    const Snapshot before = snapshot(*db);
    now = now.addSecs(3600);
    await(demo.ensureLoaded());
    EXPECT_EQ(snapshot(*db), before);
}

TEST_F(DemoDataTest, LoadedDemoWithoutDeliveriesGetsThemBackAndMissingPictures) {
    await(demo.ensureLoaded());
    const Snapshot seeded = snapshot(*db);
    const auto& p = db->products();
    await(db->deleteWhere(db->deliveries()));
    await(db->update(db->deliveryPartners(), db->deliveryPartners().id.equals(1), DeliveryPartnersCompanion{.name = QString("Otra")}));
    await(db->update(db->drivers(), db->drivers().id.equals(6), DriversCompanion{.name = QString("Otro")}));
    await(db->update(p, p.id.equals(1), ProductsCompanion{.imageUrl = std::nullopt}));
    await(db->update(p, p.id.equals(2), ProductsCompanion{.imageUrl = QString("")}));
    now = now.addSecs(3600);

    await(demo.ensureLoaded());

    EXPECT_EQ(snapshot(*db)["delivery_partners"], seeded["delivery_partners"]);
    EXPECT_EQ(snapshot(*db)["drivers"], seeded["drivers"]);
    const auto& d = db->deliveries();
    const auto deliveries = await(db->get(select(d).orderBy({d.orderId.asc()})));
    ASSERT_EQ(deliveries.size(), 2);
    EXPECT_EQ(deliveries[0].createdAt, now.addSecs(-360));
    EXPECT_EQ(deliveries[1].createdAt, now.addSecs(-1500));
    EXPECT_EQ(deliveries[1].driverLocatedAt, now.addSecs(-60));
    EXPECT_EQ(await(db->getSingle(select(p).where(p.id.equals(1)))).imageUrl, "asset:assets/dishes/ent-01.jpg");
    EXPECT_EQ(await(db->getSingle(select(p).where(p.id.equals(2)))).imageUrl, "");
}

TEST_F(DemoDataTest, RealDataRefusesAndChangesNothing) {
    auto product = ProductsCompanion::insert(
        {.categoryId = 7, .sku = QString("ABC-1"), .name = QString("Sopa de caracol"), .priceCents = 25000, .taxRatePercent = 15.0});
    product.id = 1;
    await(db->insert(db->products(), product));

    for (const std::optional<QString>& marker : {std::optional<QString>(), std::optional<QString>("0")}) {
        if (marker) await(settings.write(keys::demoData, *marker));
        const Snapshot before = snapshot(*db);
        try {
            await(demo.ensureLoaded());
            ADD_FAILURE() << "demo data loaded over real data";
        } catch (const DemoDataRefused& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), kRefusedMessage);
        }
        EXPECT_EQ(snapshot(*db), before);
        EXPECT_FALSE(await(demo.isLoaded()));
    }
}

TEST_F(DemoDataTest, FailedSeedingLeavesEverythingAsItWas) {
    await(db->insert(db->paymentMethods(), PaymentMethodsCompanion{.id = 2, .name = QString("Tarjeta"), .type = QString("tarjeta")}));
    const Snapshot before = snapshot(*db);
    EXPECT_ANY_THROW(await(demo.ensureLoaded()));
    EXPECT_EQ(snapshot(*db), before);
    EXPECT_FALSE(await(demo.isLoaded()));
    EXPECT_EQ(setting(keys::branch), std::nullopt);
}

TEST_F(DemoDataTest, ClearEmptiesTheTablesAndKeepsTheTerminalSettings) {
    await(demo.ensureLoaded());
    fillEveryTable(*db);
    for (const char* key : {keys::serverUrl, keys::branchCode, keys::terminalCode, keys::cursor, keys::nextOrderNumber,
                            keys::invoiceRange, keys::brand})
        await(settings.write(key, "v"));

    await(demo.clear());

    for (const TableSpec* t : allTableSpecs()) {
        if (t->name == "sync_state") continue;
        EXPECT_EQ(await(db->customSelect("SELECT COUNT(*) AS n FROM " + quoteIdent(t->name)))[0].readInt("n"), 0)
            << t->name.toStdString();
    }
    EXPECT_EQ(settingKeys(*db), (QStringList{"branch_code", "brand", "server_url", "terminal_code"}));
    EXPECT_FALSE(await(demo.isLoaded()));
}

TEST_F(DemoDataTest, ClearWithoutTheMarkerChangesNothing) {
    fillEveryTable(*db);
    await(settings.write(keys::cursor, "c1"));
    await(settings.write(keys::demoData, "0"));
    const Snapshot before = snapshot(*db);
    await(demo.clear());
    EXPECT_EQ(snapshot(*db), before);
}

// The settings go with the rows: a clear that fails leaves the demo whole and still marked.
TEST_F(DemoDataTest, FailedClearKeepsRowsAndSettings) {
    await(demo.ensureLoaded());
    // The first removal of a setting fails, after every table has been emptied.
    await(db->customStatement("CREATE TRIGGER keep_settings BEFORE DELETE ON sync_state "
                              "BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    const Snapshot before = snapshot(*db);
    EXPECT_ANY_THROW(await(demo.clear()));
    EXPECT_EQ(snapshot(*db), before);
    EXPECT_TRUE(await(demo.isLoaded()));
}
