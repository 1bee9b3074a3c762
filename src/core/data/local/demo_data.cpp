/*
 * Fills an empty database with a sample restaurant, completes one loaded earlier, and wipes it
 * again. One settings value, the marker, tells demo rows from a restaurant's own: loading refuses
 * when products exist without it, and clearing does nothing without it. Loading first decides and
 * seeds in one transaction, then fills in missing pictures if nothing was seeded, then adds sample
 * deliveries in a second transaction. Each later step looks for what is still absent, so a load
 * that broke off halfway is finished by calling it again.
 */
#include "core/data/local/demo_data.h"

#include "core/data/local/query.h"
#include "core/data/local/settings_keys.h"

#include "core/util/json.h"

#include <QCoroTask>

// Resources of a static library are registered by hand; this must sit outside any namespace.
static void registerDemoAssets() { Q_INIT_RESOURCE(demo_assets); }

namespace qv {

namespace {

using namespace qv::db;

// Shown when products exist but the marker does not; thrown inside the transaction, so the refusal
// also rolls it back.
const char* const kRefused =
    "Este dispositivo ya tiene los datos de un restaurante; el modo demostración solo funciona en un "
    "dispositivo sin datos.";

// The address follows from the sku alone, so seeding and the later photo fill agree: "ENT-01"
// gives "asset:assets/dishes/ent-01.jpg".
QString photoAddress(const QString& sku) {
    return QStringLiteral("asset:assets/dishes/") + sku.toLower() + QStringLiteral(".jpg");
}

// Stored as one settings value under keys::branch, which clear() removes again. The ordered JSON
// type keeps the keys in the order they are assigned here.
QString branchJson() {
    nlohmann::ordered_json b;
    b["name"] = "Restaurante de demostración";
    b["legal_name"] = "Restaurante Demo S. de R.L.";
    b["rtn"] = "08019999999999";
    b["address"] = "Barrio El Centro, Tegucigalpa";
    b["phone"] = "+504 2222-0000";
    b["suggested_tip_percent"] = 10;
    return dumpJson(b);
}

// Reads through the caller's transaction, so the answer holds for the rows that same transaction
// goes on to insert or delete. Any value other than exactly "1" counts as no demo.
bool markerSet(Tx& tx) { return SettingsStore::read(tx, keys::demoData) == QStringLiteral("1"); }

// Must run inside the caller's transaction, since a half-written catalogue would contain products
// and so pass for a loaded one. Ids are fixed rather than generated because later rows refer to
// them by number, and parents are inserted before the rows that point to them.
void seedCatalogue(Tx& tx) {
    const AppDatabase& db = tx.db();

    tx.insert(db.categories(), CategoriesCompanion{.id = 1, .name = QString("Entradas")});
    tx.insert(db.categories(), CategoriesCompanion{.id = 2, .name = QString("Platos fuertes"), .sortOrder = 1});
    tx.insert(db.categories(), CategoriesCompanion{.id = 3, .name = QString("Bebidas"), .sortOrder = 2});

    tx.insert(db.kitchenStations(), KitchenStationsCompanion{.id = 1, .name = QString("Cocina caliente")});
    tx.insert(db.kitchenStations(), KitchenStationsCompanion{.id = 2, .name = QString("Barra")});

    // One product row; category and station are ids inserted above, and price is in cents, so
    // 12000 means 120.00.
    struct P {
        qint64 id, category, station;
        const char* sku;
        const char* name;
        qint64 price;
        double tax;
    };
    const P products[] = {
        {1, 1, 1, "ENT-01", "Anafre de frijoles", 12000, 15.0},
        {2, 1, 1, "ENT-02", "Papas fritas", 7500, 15.0},
        {3, 2, 1, "PLA-01", "Hamburguesa clásica", 18500, 15.0},
        {4, 2, 1, "PLA-02", "Pollo a la plancha", 21000, 15.0},
        {5, 2, 1, "PLA-03", "Baleada especial", 6500, 15.0},
        {6, 3, 2, "BEB-01", "Café americano", 3500, 15.0},
        {7, 3, 2, "BEB-02", "Café con leche", 4500, 15.0},
        {8, 3, 2, "BEB-03", "Jugo de naranja natural", 5500, 15.0},
        {9, 3, 2, "BEB-04", "Refresco en lata", 3500, 15.0},
        {10, 3, 2, "BEB-05", "Cerveza nacional", 5500, 18.0},
    };
    for (const P& p : products) {
        auto c = ProductsCompanion::insert({.categoryId = p.category,
                                            .sku = QString(p.sku),
                                            .name = QString::fromUtf8(p.name),
                                            .priceCents = p.price,
                                            .taxRatePercent = p.tax});
        // Set explicitly because the links to modifier groups below name products 3, 4 and 5 by
        // id.
        c.id = p.id;
        c.kitchenStationId = std::optional<qint64>(p.station);
        // With the picture set here, a freshly seeded demo needs no photo pass afterwards.
        c.imageUrl = std::optional<QString>(photoAddress(p.sku));
        tx.insert(db.products(), c);
    }

    tx.insert(db.modifierGroups(), ModifierGroupsCompanion{.id = 1, .name = QString("Término de la carne"), .minSelect = 1});
    tx.insert(db.modifierGroups(), ModifierGroupsCompanion{.id = 2, .name = QString("Extras"), .maxSelect = 3});

    // An empty price or sort means the column is not assigned at all, which differs from writing a
    // zero.
    struct M {
        qint64 id, group;
        const char* name;
        std::optional<qint64> price, sort;
    };
    const M modifiers[] = {
        {1, 1, "Medio", {}, {}},         {2, 1, "Tres cuartos", {}, 1}, {3, 1, "Bien cocido", {}, 2},
        {4, 2, "Queso extra", 2000, {}}, {5, 2, "Aguacate", 2500, 1},   {6, 2, "Sin tomate", {}, 2},
    };
    for (const M& m : modifiers) {
        auto c = ModifiersCompanion::insert({.groupId = m.group, .name = QString::fromUtf8(m.name)});
        c.id = m.id;
        // "Medio" sets neither column, "Queso extra" only the price of 2000 (20.00), "Tres
        // cuartos" only the sort order, and "Aguacate" both.
        if (m.price) c.priceCents = *m.price;
        if (m.sort) c.sortOrder = *m.sort;
        tx.insert(db.modifiers(), c);
    }

    // Product 3 gets both groups, products 4 and 5 only the extras. The first pair spells out its
    // type so that the bare braces after it can be deduced.
    for (auto [product, group] : {std::pair<qint64, qint64>{3, 1}, {3, 2}, {4, 2}, {5, 2}})
        tx.insert(db.productModifierGroups(), ProductModifierGroupsCompanion::insert({.productId = product, .groupId = group}));

    // Tables 1 to 8 are in the Salón and 9 to 12 on the Terraza. Tables 1, 4, 7 and 10 leave
    // remainder 1 and seat six, the others four. The range must keep covering tableTabletTableId,
    // which is 5.
    for (qint64 n = 1; n <= 12; ++n) {
        tx.insert(db.diningTables(), DiningTablesCompanion{.id = n,
                                                           .area = n <= 8 ? QString("Salón") : QString("Terraza"),
                                                           .name = QStringLiteral("Mesa %1").arg(n),
                                                           .seats = n % 3 == 1 ? 6 : 4});
    }

    tx.insert(db.paymentMethods(), PaymentMethodsCompanion{.id = 1, .name = QString("Efectivo"), .type = QString("efectivo")});
    tx.insert(db.paymentMethods(), PaymentMethodsCompanion{.id = 2, .name = QString("Tarjeta"), .type = QString("tarjeta"),
                                                           .requiresReference = true});
    tx.insert(db.paymentMethods(), PaymentMethodsCompanion{.id = 3, .name = QString("Transferencia"),
                                                           .type = QString("transferencia"), .requiresReference = true});
}

}  // namespace

// The database is kept by reference and must outlive this object. The clock must hold a callable,
// as it is called when deliveries are added.
DemoData::DemoData(const db::AppDatabase& db, db::SettingsStore settings, Clock clock)
    : _db(db), _settings(std::move(settings)), _clock(std::move(clock)) {
    initAssets();
}

void DemoData::initAssets() {
    // A function-local static is initialised once even with several threads calling, so repeated
    // construction registers the pictures a single time.
    static const bool once = (registerDemoAssets(), true);
    (void)once;
}

// A snapshot taken outside any transaction; loading and clearing therefore check the marker again
// inside their own.
QCoro::Task<bool> DemoData::isLoaded() const {
    co_return (co_await _settings.read(keys::demoData)) == QStringLiteral("1");
}

// The object must stay alive until the task finishes, because its members are used after each
// wait.
QCoro::Task<void> DemoData::ensureLoaded() const {
    // The test for products and the seeding share one transaction, so two demo roles picked in
    // quick succession cannot both seed; the marker is written with the rows it marks.
    const bool seeded = co_await _db.transaction([](Tx& tx) {
        // One row is enough to decide. With the marker the demo is already there and false is
        // returned; without it the products are the restaurant's own.
        if (tx.getSingleOrNull(select(tx.db().products()).limit(1))) {
            if (!markerSet(tx)) throw DemoDataRefused(kRefused);
            return false;
        }
        seedCatalogue(tx);
        SettingsStore::write(tx, keys::branch, branchJson());
        SettingsStore::write(tx, keys::demoData, QStringLiteral("1"));
        return true;
    });
    if (!seeded) co_await _addPhotos();
    co_await _addDeliveries();
}

// Touches only products without a picture, so an address already set is kept. The updates are not
// grouped in a transaction: if one fails, the rest still have no picture and the next load selects
// them again.
QCoro::Task<void> DemoData::_addPhotos() const {
    const ProductsTable& p = _db.products();
    const auto missing = co_await _db.get(select(p).where(p.imageUrl.isNull()));
    for (const Product& product : missing)
        co_await _db.update(p, p.id.equals(product.id), ProductsCompanion{.imageUrl = photoAddress(product.sku)});
}

// The clock is read once, so all times in both deliveries are relative to the same moment.
QCoro::Task<void> DemoData::_addDeliveries() const {
    const QDateTime now = _clock();
    co_await _db.transaction([now](Tx& tx) {
        const AppDatabase& db = tx.db();
        // A single existing delivery stops everything below, so deliveries already worked on in
        // the demo are not reset or doubled.
        if (tx.getSingleOrNull(select(db.deliveries()).limit(1))) return;

        const QString driver = QString::fromUtf8(driverName);
        // Partners and drivers may already exist under these ids although no delivery does;
        // replacing them avoids a clash that would roll back the whole step.
        tx.insert(db.deliveryPartners(), DeliveryPartnersCompanion{.id = 1, .name = QString("Entregas Rápidas HN")},
                  InsertMode::OrReplace);
        tx.insert(db.deliveryPartners(),
                  DeliveryPartnersCompanion{.id = 2, .name = QString("MotoMandados Express"), .collectsPayment = false},
                  InsertMode::OrReplace);
        tx.insert(db.drivers(), DriversCompanion{.id = driverId, .name = driver}, InsertMode::OrReplace);
        tx.insert(db.drivers(), DriversCompanion{.id = 60, .name = QString("Luis Ramírez")}, InsertMode::OrReplace);

        // Created 6 minutes before now, with no driver and no status assigned, unlike the second
        // one.
        auto first = DeliveriesCompanion::insert({.orderId = QString("DEMO-ENTREGA-1"),
                                                  .number = QString("WEB-000012"),
                                                  .orderStatus = QString("enviado"),
                                                  .totalCents = 43500,
                                                  .address = QString("Col. Palmira, 2.ª calle, casa 12"),
                                                  .createdAt = now.addSecs(-360)});
        first.zone = std::optional<QString>("Centro y alrededores");
        first.feeCents = 4000;
        first.reference = std::optional<QString>("Portón negro, frente a la pulpería");
        first.customerName = std::optional<QString>("María Fernanda López");
        first.customerPhone = std::optional<QString>("+504 9999-0000");
        first.latitude = std::optional<double>(14.1016);
        first.longitude = std::optional<double>(-87.1979);
        tx.insert(db.deliveries(), first);

        auto second = DeliveriesCompanion::insert({.orderId = QString("DEMO-ENTREGA-2"),
                                                   .number = QString("WEB-000011"),
                                                   .orderStatus = QString("listo"),
                                                   .totalCents = 28500,
                                                   .address = QString("Res. Lomas del Guijarro, bloque C, casa 4"),
                                                   .createdAt = now.addSecs(-1500)});
        // Already under way with the demo driver, whose id and name both come from the shared
        // constants so they match the driver row above. It was created 25 minutes ago and the
        // driver's position is one minute old.
        second.status = QString("en_camino");
        second.driverId = std::optional<qint64>(driverId);
        second.driverName = std::optional<QString>(driver);
        second.zone = std::optional<QString>("Colonias del este");
        second.feeCents = 7000;
        second.customerName = std::optional<QString>("José Armando Castillo");
        second.customerPhone = std::optional<QString>("+504 9888-1111");
        second.latitude = std::optional<double>(14.0938);
        second.longitude = std::optional<double>(-87.1832);
        second.driverLatitude = std::optional<double>(14.0979);
        second.driverLongitude = std::optional<double>(-87.1905);
        second.driverLocatedAt = std::optional<QDateTime>(now.addSecs(-60));
        tx.insert(db.deliveries(), second);
    });
}

QCoro::Task<void> DemoData::clear() const {
    // Rows and settings go together: a failed clear leaves the demo whole and still marked.
    co_await _db.transaction([](Tx& tx) {
        // This check is what keeps the unconditional deletes below away from a restaurant's own
        // rows.
        if (!markerSet(tx)) return;
        const AppDatabase& db = tx.db();
        // Children before the rows they point to; the settings table stays.
        const TableBase* tables[] = {
            &db.orderItemModifiers(), &db.orderItems(),        &db.orders(),         &db.payments(),
            &db.invoices(),           &db.cashMovements(),     &db.cashSessions(),   &db.timeEntries(),
            &db.outboxOps(),          &db.printJobs(),         &db.relayOps(),       &db.relaySent(),
            &db.hubOrders(),          &db.deliveries(),        &db.drivers(),        &db.deliveryPartners(),
            &db.productModifierGroups(), &db.modifiers(),      &db.modifierGroups(), &db.products(),
            &db.categories(),         &db.diningTables(),      &db.kitchenStations(), &db.printers(),
            &db.paymentMethods(),
        };
        // No condition is given, so rows entered while trying the demo go as well. A table added
        // to the list must stand before the tables its rows point to.
        for (const TableBase* t : tables) tx.deleteWhere(*t);
        // The marker goes in the same transaction as the rows, so a second clear does nothing and
        // a later load finds no products and seeds afresh.
        for (const char* key : {keys::demoData, keys::branch, keys::cursor, keys::nextOrderNumber, keys::invoiceRange})
            SettingsStore::remove(tx, QString::fromLatin1(key));
    });
}

}  // namespace qv
