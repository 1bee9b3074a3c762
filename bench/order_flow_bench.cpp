// A waiter's main road on a busy day's file: open an order, add five items, send them to the
// kitchen. Measured through OrderRepository and, as a baseline, through the same statements on
// raw sqlite3 against a copy of the same file. Prints the ratio at the end.
//
// The Watched pair runs the same flow while a terminal's standing watchers are open (pending
// count, kitchen tickets, open orders, table map) on files of 2,000, 20,000 and 200,000 lines;
// its raw baseline re-runs the same reads after every transaction that touches their tables.

#include "core/data/local/app_database.h"
#include "core/data/local/query.h"
#include "core/data/repositories/kitchen_repository.h"
#include "core/data/repositories/order_repository.h"
#include "core/domain/op_types.h"
#include "core/domain/payload_time.h"
#include "core/domain/status_words.h"
#include "core/domain/ulid.h"

#include "bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <ctime>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>

using namespace qv;
using namespace qv::db;

namespace {

constexpr int linesPerOrder = 10;
// The flows pick ids as 1 + n % tableCount and 1 + n % productCount, so the seeded tables and
// products must have ids 1 to these counts with no gaps. Flow 49 uses table 50 and flow 50 goes
// back to table 1.
constexpr int tableCount = 50;
constexpr int productCount = 40;

using benchkit::Raw;
using benchkit::RatioReporter;

// Each size gets a repository folder and a separate raw copy, because both sides write: neither
// may see the orders the other adds.
struct Files {
    QTemporaryDir dir{benchkit::benchDirTemplate("qv-bench")};
    QString repoDocs(int lines) const { return dir.path() + QStringLiteral("/repo%1").arg(lines); }
    QString rawFile(int lines) const { return dir.path() + QStringLiteral("/raw%1/quenvira.sqlite").arg(lines); }
    QString tmp() const { return dir.path() + "/tmp"; }
};

// Created by the first buildBusyDay and deleted at the end of main, which also removes the
// temporary folder with every database in it.
Files* files = nullptr;
// The watched pair also runs at this size and on the same files, so rows written by one benchmark
// are still there for the next one on that side.
constexpr int standardLines = 20000;

// Builds a day's file of `lines` delivered lines (and as many settled outbox rows) through the
// database object, then copies it for the raw baseline; once per size, when a benchmark first
// needs it (outside the timed loop).
void buildBusyDay(int lines) {
    if (!files) files = new Files;
    // The raw copy is the last thing made, so its presence means this size is complete. Google
    // Benchmark may call a benchmark function several times while it looks for an iteration count,
    // and this return keeps those calls from seeding the same file again.
    if (QFile::exists(files->rawFile(lines))) return;
    // 2,000 lines give 200 orders of 10; a remainder would be dropped, so sizes should be
    // multiples of linesPerOrder.
    const int busyOrders = lines / linesPerOrder;
    {
        // The inner block ends the database object's life before the file is copied. An open
        // SQLite connection can still hold committed data outside the main file, and a copy taken
        // then could lack it.
        AppDatabase db({files->repoDocs(lines), files->tmp()});
        benchkit::await(db.transaction([busyOrders](Tx& tx) {
            const auto& d = tx.db();
            // The products below name category 1 while this insert gives no id, so it has to be
            // the first category in a new file.
            tx.insert(d.categories(), CategoriesCompanion::insert({.name = "Platos"}));
            tx.insert(d.kitchenStations(), KitchenStationsCompanion{.id = qint64(1), .name = QString("Parrilla")});
            tx.insert(d.kitchenStations(), KitchenStationsCompanion{.id = qint64(2), .name = QString("Bar")});
            // Stations alternate: product 1 goes to station 2, product 2 to station 1. Prices run
            // from 5,125 cents for product 1 to 10,000 for product 40, so neighbouring lines
            // differ in amount.
            for (qint64 p = 1; p <= productCount; ++p)
                tx.insert(d.products(), ProductsCompanion{.id = p,
                                                          .categoryId = qint64(1),
                                                          .kitchenStationId = std::optional<qint64>(1 + p % 2),
                                                          .sku = QString("SKU%1").arg(p),
                                                          .name = QString("Producto %1").arg(p),
                                                          .priceCents = 5000 + p * 125,
                                                          .taxRatePercent = 15.0,
                                                          .priceIncludesTax = true});
            tx.insert(d.modifierGroups(), ModifierGroupsCompanion{.id = qint64(1), .name = QString("Extras")});
            // The flows use modifiers 1 + i % 6 for i from 0 to 4, so ids 1 to 5 must exist or
            // rawAddItem throws.
            for (qint64 m = 1; m <= 6; ++m)
                tx.insert(d.modifiers(), ModifiersCompanion{.id = m,
                                                            .groupId = qint64(1),
                                                            .name = QString("Extra %1").arg(m),
                                                            .priceCents = m * 100,
                                                            .sortOrder = m});
            for (qint64 t = 1; t <= tableCount; ++t)
                tx.insert(d.diningTables(),
                          DiningTablesCompanion{.id = t, .area = QString("Salón"), .name = QString("Mesa %1").arg(t)});
            benchkit::insertPaidDay(tx, {.orders = busyOrders,
                                      .linesPerOrder = linesPerOrder,
                                      .tables = tableCount,
                                      .products = productCount,
                                      .secondsApart = 2,
                                      .sentWithOutbox = true});
            return 0;
        }));
        db.close();
    }
    // QFile::copy neither creates folders nor overwrites a file, so the target folder must exist
    // first and the file must not.
    QDir().mkpath(QFileInfo(files->rawFile(lines)).absolutePath());
    if (!QFile::copy(files->repoDocs(lines) + "/quenvira.sqlite", files->rawFile(lines)))
        throw std::runtime_error("cannot copy the day's file");
}

// Mean wall time of each kind of call, in milliseconds.
struct CallTimes {
    // Sums of nanoseconds over the whole run. addItem runs five times per iteration, so its sum is
    // divided by five times the iterations: 30,000,000 ns over 3 iterations is 30 / 15 = 2 ms a
    // call.
    qint64 open = 0, add = 0, send = 0;
    void report(benchmark::State& state) const {
        const double iters = double(state.iterations());
        state.counters["open_ms"] = double(open) / 1e6 / iters;
        state.counters["addItem_ms"] = double(add) / 1e6 / (iters * 5);
        state.counters["send_ms"] = double(send) / 1e6 / iters;
    }
};

// The ids follow from n and i alone, the same way as in BM_RawSqlite, so both sides do the same
// work for the same n. Flow 1 takes table 2, products 2 to 6 and modifiers 1 to 5. Change the
// choice in both or the ratio compares different work.
void BM_OrderRepository(benchmark::State& state) {
    buildBusyDay(standardLines);
    AppDatabase db({files->repoDocs(standardLines), files->tmp()});
    const OrderRepository repo(db);
    qint64 n = 0;
    CallTimes times;
    for (auto _ : state) {
        ++n;
        QElapsedTimer t;
        t.start();
        const QString id = benchkit::await(
            repo.open({.channel = "mesa", .tableId = 1 + n % tableCount, .waiterId = 7, .terminalCode = "C1"}));
        times.open += t.nsecsElapsed();
        for (int i = 0; i < 5; ++i) {
            t.start();
            benchkit::await(repo.addItem(id, {.productId = 1 + (n + i) % productCount,
                                             .quantity = 1.0,
                                             .modifierIds = {1 + i % 6}}));
            times.add += t.nsecsElapsed();
        }
        t.start();
        const auto sent = benchkit::await(repo.sendToKitchen(id));
        times.send += t.nsecsElapsed();
        // A flow that sent fewer lines did less work, so its time must not count as a result. The
        // break still reaches the report and the close below.
        if (sent.size() != 5) {
            state.SkipWithError("sent the wrong number of lines");
            break;
        }
    }
    times.report(state);
    db.close();
}

// ---- the baseline: the same statements on raw sqlite3 ----

void enqueueRaw(Raw& raw, const QString& type, const QString& aggregate, const Json& payload, qint64 now) {
    // Must run inside the caller's transaction, so that the change and its outbox row commit
    // together. The status column is not named here and takes the table's default.
    auto s = raw.stmt("INSERT INTO outbox_ops (op_id, type, aggregate_id, payload, created_at) VALUES (?, ?, ?, ?, ?)");
    Raw::text(s, 1, Ulid::generate());
    Raw::text(s, 2, type);
    Raw::text(s, 3, aggregate);
    Raw::text(s, 4, dumpJson(payload));
    sqlite3_bind_int64(s, 5, now);
    raw.step(s);
}

// Opens an order in one transaction: take the next number, store its successor, insert the order,
// occupy the table, queue the op. With 42 stored, the order becomes C1-000042 and 43 is written
// back.
QString rawOpen(Raw& raw, qint64 table) {
    const QDateTime nowTime = QDateTime::currentDateTime();
    const qint64 now = nowTime.toSecsSinceEpoch();
    raw.exec("BEGIN");
    const QString id = Ulid::generate();
    auto s = raw.stmt("SELECT * FROM sync_state WHERE key = ?");
    Raw::text(s, 1, "next_order_number");
    qint64 n = 1;
    // With no stored row the first number stays 1. Column 1 of SELECT * is taken as the value, so
    // this depends on the column order of sync_state.
    if (sqlite3_step(s) == SQLITE_ROW) n = Raw::col(s, 1).toLongLong();
    // An upsert, since the first order on a file may find no row to update while later ones do.
    s = raw.stmt("INSERT INTO sync_state (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value");
    Raw::text(s, 1, "next_order_number");
    Raw::text(s, 2, QString::number(n + 1));
    raw.step(s);
    // Pads to six digits but does not cut, so a number above 999999 just gets longer.
    const QString number = "C1-" + QString::number(n).rightJustified(6, '0');
    s = raw.stmt("INSERT INTO orders (id, number, channel, table_id, waiter_id, partner_id, partner_name, "
                 "external_reference, guests, opened_at) VALUES (?, ?, 'mesa', ?, 7, NULL, NULL, NULL, 1, ?)");
    Raw::text(s, 1, id);
    Raw::text(s, 2, number);
    sqlite3_bind_int64(s, 3, table);
    sqlite3_bind_int64(s, 4, now);
    raw.step(s);
    // current_order_id is also what the last settle statement searches by when it frees the table
    // again.
    s = raw.stmt("UPDATE dining_tables SET status = 'ocupada', current_order_id = ? WHERE id = ?");
    Raw::text(s, 1, id);
    sqlite3_bind_int64(s, 2, table);
    raw.step(s);
    Json p = Json::object();
    p["number"] = toStd(number);
    p["channel"] = "mesa";
    p["table_id"] = table;
    p["waiter_id"] = 7;
    p["guests"] = 1;
    // Taken from the same nowTime as the opened_at column, so the row and the queued op describe
    // one instant in two formats.
    p["opened_at"] = toStd(payloadTime(nowTime));
    enqueueRaw(raw, opType::orderOpen, id, p, now);
    raw.exec("COMMIT");
    return id;
}

// Adds one line with one modifier in a single transaction: read product, order and modifier,
// insert the line and its modifier, recompute the order's totals, queue the op. It throws when one
// of the three rows is missing, so the ids must come from the seeded ranges.
void rawAddItem(Raw& raw, const QString& orderId, qint64 productId, qint64 modifierId) {
    const QDateTime nowTime = QDateTime::currentDateTime();
    const qint64 now = nowTime.toSecsSinceEpoch();
    raw.exec("BEGIN");
    auto s = raw.stmt("SELECT * FROM products WHERE id = ?");
    sqlite3_bind_int64(s, 1, productId);
    if (sqlite3_step(s) != SQLITE_ROW) throw std::runtime_error("no product");
    // These reads go by position in SELECT *, so a change to the column order of products would
    // silently shift them. A NULL station would read as 0, but every seeded product has station 1
    // or 2.
    const qint64 station = sqlite3_column_int64(s, 2);
    const QString name = Raw::col(s, 5);
    const qint64 price = sqlite3_column_int64(s, 6);
    const double rate = sqlite3_column_double(s, 7);
    const bool included = sqlite3_column_int64(s, 8) != 0;
    // Nothing from this row is used beyond its existence; the read is here because the baseline
    // has to pay for the same statements.
    s = raw.stmt("SELECT * FROM orders WHERE id = ?");
    Raw::text(s, 1, orderId);
    if (sqlite3_step(s) != SQLITE_ROW) throw std::runtime_error("no order");
    s = raw.stmt("SELECT * FROM modifiers WHERE id IN (?) ORDER BY group_id, sort_order, id");
    sqlite3_bind_int64(s, 1, modifierId);
    if (sqlite3_step(s) != SQLITE_ROW) throw std::runtime_error("no modifier");
    const QString modName = Raw::col(s, 2);
    const qint64 modPrice = sqlite3_column_int64(s, 3);
    // The fields are unit price, quantity, tax rate, modifiers, discount and whether the price
    // includes tax, the same order as the totals query below selects them.
    const LineTotals t = orderCalculator.line({price, 1.0, rate, modPrice, 0, included});
    const QString lineId = Ulid::generate();
    // Fifteen columns but twelve parameters: quantity, seat and notes are written as literals, so
    // created_at is parameter 12. The status is left to the table's default, which must be
    // 'pendiente' for rawSend to find the line.
    s = raw.stmt("INSERT INTO order_items (id, order_id, product_id, kitchen_station_id, product_name, quantity, "
                 "unit_price_cents, modifiers_cents, tax_rate_percent, price_includes_tax, tax_cents, total_cents, seat, "
                 "notes, created_at) VALUES (?, ?, ?, ?, ?, 1.0, ?, ?, ?, ?, ?, ?, NULL, NULL, ?)");
    Raw::text(s, 1, lineId);
    Raw::text(s, 2, orderId);
    sqlite3_bind_int64(s, 3, productId);
    sqlite3_bind_int64(s, 4, station);
    Raw::text(s, 5, name);
    sqlite3_bind_int64(s, 6, price);
    sqlite3_bind_int64(s, 7, modPrice);
    sqlite3_bind_double(s, 8, rate);
    sqlite3_bind_int64(s, 9, included ? 1 : 0);
    sqlite3_bind_int64(s, 10, t.taxCents);
    sqlite3_bind_int64(s, 11, t.totalCents);
    sqlite3_bind_int64(s, 12, now);
    raw.step(s);
    const QString modRowId = Ulid::generate();
    // Name and price are copied into the row, so the line keeps what was charged without looking
    // at the modifier again.
    s = raw.stmt("INSERT INTO order_item_modifiers (id, order_item_id, modifier_id, name, price_cents) VALUES (?, ?, ?, ?, ?)");
    Raw::text(s, 1, modRowId);
    Raw::text(s, 2, lineId);
    sqlite3_bind_int64(s, 3, modifierId);
    Raw::text(s, 4, modName);
    sqlite3_bind_int64(s, 5, modPrice);
    raw.step(s);
    // Totals from the lines that count.
    QList<LineInput> inputs;
    // Totals are rebuilt from all lines rather than added up, so the cost grows with the order:
    // the fifth add reads five lines. The line just inserted is included, because a connection
    // sees its own uncommitted writes.
    s = raw.stmt("SELECT unit_price_cents, quantity, tax_rate_percent, modifiers_cents, discount_cents, "
                 "price_includes_tax FROM order_items WHERE order_id = ? AND status <> 'anulado'");
    Raw::text(s, 1, orderId);
    while (sqlite3_step(s) == SQLITE_ROW)
        inputs.push_back({sqlite3_column_int64(s, 0), sqlite3_column_double(s, 1), sqlite3_column_double(s, 2),
                          sqlite3_column_int64(s, 3), sqlite3_column_int64(s, 4), sqlite3_column_int64(s, 5) != 0});
    s = raw.stmt("SELECT tip_cents FROM orders WHERE id = ?");
    Raw::text(s, 1, orderId);
    // The result needs no check, since the order was found earlier in this same transaction. The
    // tip must be read before s is given its next statement.
    sqlite3_step(s);
    const OrderTotals totals = orderCalculator.order(inputs, sqlite3_column_int64(s, 0));
    s = raw.stmt("UPDATE orders SET subtotal_cents = ?, discount_cents = ?, tax_cents = ?, total_cents = ? WHERE id = ?");
    sqlite3_bind_int64(s, 1, totals.subtotalCents);
    sqlite3_bind_int64(s, 2, totals.discountCents);
    sqlite3_bind_int64(s, 3, totals.taxCents);
    sqlite3_bind_int64(s, 4, totals.totalCents);
    Raw::text(s, 5, orderId);
    raw.step(s);
    Json mod = Json::object();
    mod["id"] = toStd(modRowId);
    mod["modifier_id"] = modifierId;
    mod["price_cents"] = modPrice;
    Json item = Json::object();
    item["id"] = toStd(lineId);
    item["product_id"] = productId;
    item["quantity"] = 1.0;
    // The product's price alone; the modifier's price travels in its own entry under modifiers.
    item["unit_price_cents"] = price;
    item["seat"] = nullptr;
    item["notes"] = nullptr;
    item["modifiers"] = Json::array({mod});
    Json p = Json::object();
    p["items"] = Json::array({item});
    enqueueRaw(raw, opType::orderAddItems, orderId, p, now);
    raw.exec("COMMIT");
}

// Sends the order's pending lines in one transaction and returns how many it reads back, which the
// callers compare with 5. The IN lists have exactly five places because the flow adds five lines.
int rawSend(Raw& raw, const QString& orderId) {
    const QDateTime nowTime = QDateTime::currentDateTime();
    const qint64 now = nowTime.toSecsSinceEpoch();
    raw.exec("BEGIN");
    QStringList ids;
    // created_at has whole seconds, so lines added together often tie; the id settles their order.
    auto s = raw.stmt("SELECT * FROM order_items WHERE order_id = ? AND status = 'pendiente' ORDER BY created_at, id");
    Raw::text(s, 1, orderId);
    while (sqlite3_step(s) == SQLITE_ROW) ids << Raw::col(s, 0);
    s = raw.stmt("UPDATE order_items SET status = 'enviado', sent_at = ? WHERE id IN (?, ?, ?, ?, ?)");
    sqlite3_bind_int64(s, 1, now);
    // Parameter 1 is sent_at, so the ids start at 2. QStringList::value does not read past the end
    // when there are fewer than five ids.
    for (int i = 0; i < 5; ++i) Raw::text(s, 2 + i, ids.value(i));
    raw.step(s);
    // The status condition keeps an order that has already moved past 'abierto' as it is.
    s = raw.stmt("UPDATE orders SET status = 'enviado' WHERE id = ? AND status = 'abierto'");
    Raw::text(s, 1, orderId);
    raw.step(s);
    Json list = Json::array();
    for (const auto& id : ids) list.push_back(toStd(id));
    Json p = Json::object();
    p["item_ids"] = list;
    p["sent_at"] = toStd(payloadTime(nowTime));
    enqueueRaw(raw, opType::orderSend, orderId, p, now);
    s = raw.stmt("SELECT * FROM order_items WHERE id IN (?, ?, ?, ?, ?) ORDER BY created_at, id");
    for (int i = 0; i < 5; ++i) Raw::text(s, 1 + i, ids.value(i));
    int read = 0;
    while (sqlite3_step(s) == SQLITE_ROW) ++read;
    raw.exec("COMMIT");
    return read;
}

// Calls SQLite directly where the repository goes through the database worker, so the ratio
// includes those trips; BM_EmptyTransaction shows how much one of them costs. Orders are not
// settled here, so each iteration leaves five sent lines in the file.
void BM_RawSqlite(benchmark::State& state) {
    buildBusyDay(standardLines);
    Raw raw(files->rawFile(standardLines));
    qint64 n = 0;
    CallTimes times;
    for (auto _ : state) {
        ++n;
        QElapsedTimer t;
        t.start();
        const QString id = rawOpen(raw, 1 + n % tableCount);
        times.open += t.nsecsElapsed();
        for (int i = 0; i < 5; ++i) {
            t.start();
            rawAddItem(raw, id, 1 + (n + i) % productCount, 1 + i % 6);
            times.add += t.nsecsElapsed();
        }
        t.start();
        const int sent = rawSend(raw, id);
        times.send += t.nsecsElapsed();
        if (sent != 5) {
            state.SkipWithError("sent the wrong number of lines");
            break;
        }
    }
    times.report(state);
}

// The fixed cost of one trip to the database worker and back, for reading the numbers above.
void BM_EmptyTransaction(benchmark::State& state) {
    buildBusyDay(standardLines);
    AppDatabase db({files->repoDocs(standardLines), files->tmp()});
    // The callback runs no statement, so what remains is handing the transaction over, beginning
    // and ending it, and getting the answer back.
    for (auto _ : state) benchkit::await(db.transaction([](Tx&) { return 0; }));
    db.close();
}

// ---- the same flow with a terminal's standing watchers open ----

// Puts the flow's order out of the way (delivered and paid, table free) without waking anyone,
// so every iteration meets the same kitchen and the same open orders.
const char* const settleSql[] = {
    "UPDATE order_items SET status = 'entregado' WHERE order_id = ?",
    "UPDATE orders SET status = 'pagado' WHERE id = ?",
    "UPDATE dining_tables SET status = 'libre', current_order_id = NULL WHERE current_order_id = ?",
};

// Returns once every watcher re-run queued so far has run and delivered its result: the probe
// queues behind them on the worker, and its answer arrives after theirs.
void drain(const AppDatabase& db) { benchkit::await(db.customSelect(QStringLiteral("SELECT 1"))); }

// Times the flow together with the watcher re-runs it causes. The size comes from the benchmark's
// argument, and each iteration settles its order off the clock.
void BM_WaiterFlowWatched(benchmark::State& state) {
    const int lines = int(state.range(0));
    buildBusyDay(lines);
    AppDatabase db({files->repoDocs(lines), files->tmp()});
    const OrderRepository repo(db);
    const KitchenRepository kitchen(db);
    const auto& o = db.orders();
    const auto& t = db.diningTables();
    // The callbacks hold a reference to this counter, so it is declared before the watchers and
    // outlives them.
    qint64 emissions = 0;
    auto count = [&emissions](const auto&) { ++emissions; };
    auto ignore = [](std::exception_ptr) {};
    std::vector<Subscription> watchers;
    watchers.push_back(repo.watchPendingOps().listen(nullptr, count, ignore));
    watchers.push_back(kitchen.watchTickets().listen(nullptr, count, ignore));
    watchers.push_back(db.watch(select(o).where(o.status.isIn(QStringList{orderStatus::abierto, orderStatus::enviado})))
                           .listen(nullptr, count, ignore));
    watchers.push_back(db.watch(select(t).orderBy({t.id.asc()})).listen(nullptr, count, ignore));
    // Lets the watchers' first queries finish before timing starts; otherwise the first iteration
    // would pay for them.
    drain(db);
    qint64 n = 0;
    for (auto _ : state) {
        ++n;
        const QString id = benchkit::await(
            repo.open({.channel = "mesa", .tableId = 1 + n % tableCount, .waiterId = 7, .terminalCode = "C1"}));
        for (int i = 0; i < 5; ++i)
            benchkit::await(repo.addItem(id, {.productId = 1 + (n + i) % productCount, .quantity = 1.0, .modifierIds = {1 + i % 6}}));
        const auto sent = benchkit::await(repo.sendToKitchen(id));
        // Inside the timed part on purpose: sendToKitchen can return while watcher queries are
        // still queued, and without this wait their cost would slip out of the measurement.
        drain(db);
        if (sent.size() != 5) {
            state.SkipWithError("sent the wrong number of lines");
            break;
        }
        state.PauseTiming();
        for (const char* sql : settleSql) benchkit::await(db.customStatement(QString::fromLatin1(sql), {id}));
        state.ResumeTiming();
    }
    // Counting began at listen, so the watchers' first answers are included. The max avoids
    // dividing by zero when no iteration ran.
    state.counters["emissions_per_flow"] = double(emissions) / double(std::max<qint64>(n, 1));
    // The subscriptions go before the database they watch is closed.
    watchers.clear();
    db.close();
}

// Steps through every row and reads every column, as mapping the rows would.
qint64 readRows(sqlite3_stmt* s) {
    // Not a true byte count, just a sum that depends on each value read. A row of 7, 2.5, \"Bar\"
    // and NULL adds 1 + 1 + 3 + 0 = 5.
    qint64 bytes = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(s);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(s, c)) {
            case SQLITE_INTEGER: bytes += sqlite3_column_int64(s, c) & 1; break;
            case SQLITE_FLOAT: bytes += sqlite3_column_double(s, c) > 0; break;
            case SQLITE_TEXT: bytes += Raw::col(s, c).size(); break;
            default: break;
            }
        }
    }
    return bytes;
}

// The standing watchers' reads, written directly.
struct RawWatchers {
    // A reference, so the connection must outlive this struct.
    Raw& raw;
    void pending() { readRows(raw.stmt("SELECT COUNT(*) FROM outbox_ops WHERE status = 'pendiente'")); }
    void openOrders() { readRows(raw.stmt("SELECT * FROM orders WHERE status IN ('abierto', 'enviado')")); }
    void tables() { readRows(raw.stmt("SELECT * FROM dining_tables ORDER BY id")); }
    void kitchen() {
        readRows(raw.stmt("SELECT * FROM order_items WHERE status IN ('enviado', 'en_preparacion') ORDER BY sent_at, id"));
        // The inner query repeats the kitchen's status filter, so the orders read are those with a
        // line still waiting or in preparation.
        readRows(raw.stmt("SELECT * FROM orders WHERE id IN (SELECT order_id FROM order_items WHERE status IN "
                          "('enviado', 'en_preparacion'))"));
        readRows(raw.stmt("SELECT * FROM dining_tables"));
        readRows(raw.stmt("SELECT * FROM kitchen_stations"));
        readRows(raw.stmt("SELECT * FROM order_item_modifiers WHERE order_item_id IN (SELECT id FROM order_items "
                          "WHERE status IN ('enviado', 'en_preparacion'))"));
    }
};

// No drain is needed, because each read has finished when its call returns. One flow makes 7
// pending reads, 7 open-order reads, 6 kitchen reads and 1 table read.
void BM_RawWaiterFlowWatched(benchmark::State& state) {
    const int lines = int(state.range(0));
    buildBusyDay(lines);
    Raw raw(files->rawFile(lines));
    RawWatchers watch{raw};
    qint64 n = 0;
    for (auto _ : state) {
        ++n;
        const QString id = rawOpen(raw, 1 + n % tableCount);
        watch.pending();
        watch.openOrders();
        watch.tables();
        for (int i = 0; i < 5; ++i) {
            rawAddItem(raw, id, 1 + (n + i) % productCount, 1 + i % 6);
            // Adding an item writes no dining_tables row, so the table map is not read again here,
            // nor after the send.
            watch.pending();
            watch.kitchen();
            watch.openOrders();
        }
        const int sent = rawSend(raw, id);
        watch.pending();
        watch.kitchen();
        watch.openOrders();
        if (sent != 5) {
            state.SkipWithError("sent the wrong number of lines");
            break;
        }
        // The same statements as on the repository side, also off the clock, so both kitchens stay
        // the same size from one iteration to the next. Each commits by itself, as rawSend has
        // already ended its transaction.
        state.PauseTiming();
        for (const char* sql : settleSql) {
            auto s = raw.stmt(sql);
            Raw::text(s, 1, id);
            raw.step(s);
        }
        state.ResumeTiming();
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int lines : {2000, 20000, 200000}) b->Arg(lines);
    // Real time matters because the repository's work happens on another thread, which the default
    // CPU time of the main thread would miss. These settings also become part of the benchmark
    // names that main looks up.
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
}

BENCHMARK(BM_RawWaiterFlowWatched)->Apply(sizes);
BENCHMARK(BM_WaiterFlowWatched)->Apply(sizes);
// Run for reading next to the others; main does not look it up, so its name and settings can
// change freely.
BENCHMARK(BM_EmptyTransaction)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OrderRepository)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    // As in the tests: a fixed zone, so local-time conversions do not re-read /etc/localtime each time.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", "America/Tegucigalpa");
    // Makes the C library take up the TZ value just set. A zone given from outside is kept.
    tzset();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match what the registrations produce, including the minimum time written as
    // 2.000. After a change to MinTime or UseRealTime, these strings must follow.
    const double repo = reporter.ms("BM_OrderRepository/min_time:2.000/real_time");
    const double raw = reporter.ms("BM_RawSqlite/min_time:2.000/real_time");
    // A command-line filter can leave one side out; then the line is skipped instead of dividing
    // by zero.
    if (repo > 0 && raw > 0) {
        std::cout << "\nopen + addItem x5 + sendToKitchen: repository " << repo << " ms, raw sqlite3 " << raw
                  << " ms, ratio " << repo / raw << "\n";
    }
    double first = 0;
    for (int lines : {2000, 20000, 200000}) {
        const std::string suffix = "/" + std::to_string(lines) + "/min_time:2.000/real_time";
        const double ours = reporter.ms("BM_WaiterFlowWatched" + suffix);
        const double direct = reporter.ms("BM_RawWaiterFlowWatched" + suffix);
        if (ours <= 0 || direct <= 0) continue;
        // The first size with both results becomes the base for growth: 4 ms there and 6 ms at a
        // later size prints 1.5.
        if (first == 0) first = ours;
        std::cout << "with watchers, " << lines << " lines: ours " << ours << " ms, raw " << direct << " ms, ratio "
                  << ours / direct << ", growth since 2,000 lines " << ours / first << "\n";
    }
    benchmark::Shutdown();
    // Still null if the chosen benchmarks never built a file, which delete accepts.
    delete files;
    return 0;
}
