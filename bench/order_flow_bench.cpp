// A waiter's main road on a busy day's file: open an order, add five items, send them to the
// kitchen. Measured through OrderRepository and, as a baseline, through the same statements on
// raw sqlite3 against a copy of the same file. Prints the ratio at the end.

#include "core/data/local/app_database.h"
#include "core/data/local/query.h"
#include "core/data/repositories/order_repository.h"
#include "core/domain/op_types.h"
#include "core/domain/payload_time.h"
#include "core/domain/status_words.h"
#include "core/domain/ulid.h"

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

constexpr int busyOrders = 2000;
constexpr int linesPerOrder = 10;
constexpr int tableCount = 50;
constexpr int productCount = 40;

// QV_BENCH_DIR chooses where the files live (for example /dev/shm to leave the disk's fsync out).
struct Files {
    QTemporaryDir dir{qEnvironmentVariableIsEmpty("QV_BENCH_DIR")
                          ? QDir::tempPath() + "/qv-bench-XXXXXX"
                          : qEnvironmentVariable("QV_BENCH_DIR") + "/qv-bench-XXXXXX"};
    QString repoDocs() const { return dir.path() + "/repo"; }
    QString rawFile() const { return dir.path() + "/raw/quenvira.sqlite"; }
};

Files* files = nullptr;

// Builds the day's file once through the database object, then copies it for the raw baseline.
void buildBusyDay() {
    files = new Files;
    {
        AppDatabase db({files->repoDocs(), files->dir.path() + "/tmp"});
        QCoro::waitFor(db.transaction([](Tx& tx) {
            const auto& d = tx.db();
            tx.insert(d.categories(), CategoriesCompanion::insert({.name = "Platos"}));
            tx.insert(d.kitchenStations(), KitchenStationsCompanion{.id = qint64(1), .name = QString("Parrilla")});
            tx.insert(d.kitchenStations(), KitchenStationsCompanion{.id = qint64(2), .name = QString("Bar")});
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
            for (qint64 m = 1; m <= 6; ++m)
                tx.insert(d.modifiers(), ModifiersCompanion{.id = m,
                                                            .groupId = qint64(1),
                                                            .name = QString("Extra %1").arg(m),
                                                            .priceCents = m * 100,
                                                            .sortOrder = m});
            for (qint64 t = 1; t <= tableCount; ++t)
                tx.insert(d.diningTables(),
                          DiningTablesCompanion{.id = t, .area = QString("Salón"), .name = QString("Mesa %1").arg(t)});
            const QDateTime start = QDateTime::currentDateTime().addSecs(-12 * 3600);
            for (int o = 0; o < busyOrders; ++o) {
                const QString orderId = Ulid::generate();
                const QDateTime opened = start.addSecs(o * 20);
                auto order = OrdersCompanion::insert({.id = orderId,
                                                      .number = QString("C1-%1").arg(o + 1, 6, 10, QLatin1Char('0')),
                                                      .channel = orderChannel::mesa,
                                                      .openedAt = opened});
                order.status = orderStatus::pagado;
                order.tableId = std::optional<qint64>(1 + o % tableCount);
                tx.insert(d.orders(), order);
                for (int l = 0; l < linesPerOrder; ++l) {
                    auto line = OrderItemsCompanion::insert({.id = Ulid::generate(),
                                                             .orderId = orderId,
                                                             .productId = qint64(1 + (o + l) % productCount),
                                                             .productName = QString("Producto"),
                                                             .unitPriceCents = qint64(6000),
                                                             .taxRatePercent = 15.0,
                                                             .totalCents = qint64(6000),
                                                             .createdAt = opened});
                    line.status = lineStatus::entregado;
                    line.sentAt = std::optional<QDateTime>(opened);
                    tx.insert(d.orderItems(), line);
                }
            }
            return 0;
        }));
        db.close();
    }
    // QV_BENCH_INDEXES=1 adds indexes on the line and modifier references to both files, to see
    // what the schema would gain from them.
    if (qEnvironmentVariableIntValue("QV_BENCH_INDEXES") == 1) {
        sqlite3* db = nullptr;
        sqlite3_open((files->repoDocs() + "/quenvira.sqlite").toUtf8().constData(), &db);
        sqlite3_exec(db,
                     "CREATE INDEX IF NOT EXISTS bench_items_order ON order_items (order_id);"
                     "CREATE INDEX IF NOT EXISTS bench_mods_item ON order_item_modifiers (order_item_id);",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    QDir().mkpath(QFileInfo(files->rawFile()).absolutePath());
    if (!QFile::copy(files->repoDocs() + "/quenvira.sqlite", files->rawFile()))
        throw std::runtime_error("cannot copy the day's file");
}

// Mean wall time of each kind of call, in milliseconds.
struct CallTimes {
    qint64 open = 0, add = 0, send = 0;
    void report(benchmark::State& state) const {
        const double iters = double(state.iterations());
        state.counters["open_ms"] = double(open) / 1e6 / iters;
        state.counters["addItem_ms"] = double(add) / 1e6 / (iters * 5);
        state.counters["send_ms"] = double(send) / 1e6 / iters;
    }
};

void BM_OrderRepository(benchmark::State& state) {
    AppDatabase db({files->repoDocs(), files->dir.path() + "/tmp"});
    const OrderRepository repo(db);
    qint64 n = 0;
    CallTimes times;
    for (auto _ : state) {
        ++n;
        QElapsedTimer t;
        t.start();
        const QString id = QCoro::waitFor(
            repo.open({.channel = "mesa", .tableId = 1 + n % tableCount, .waiterId = 7, .terminalCode = "C1"}));
        times.open += t.nsecsElapsed();
        for (int i = 0; i < 5; ++i) {
            t.start();
            QCoro::waitFor(repo.addItem(id, {.productId = 1 + (n + i) % productCount,
                                             .quantity = 1.0,
                                             .modifierIds = {1 + i % 6}}));
            times.add += t.nsecsElapsed();
        }
        t.start();
        const auto sent = QCoro::waitFor(repo.sendToKitchen(id));
        times.send += t.nsecsElapsed();
        if (sent.size() != 5) state.SkipWithError("sent the wrong number of lines");
    }
    times.report(state);
    db.close();
}

// ---- the baseline: the same statements on raw sqlite3 ----

class Raw {
public:
    explicit Raw(const QString& path) {
        if (sqlite3_open_v2(path.toUtf8().constData(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the raw copy");
    }
    ~Raw() {
        for (auto& [_, s] : _stmts) sqlite3_finalize(s);
        sqlite3_close_v2(_db);
    }
    sqlite3_stmt* stmt(const char* sql) {
        auto& s = _stmts[sql];
        if (!s && sqlite3_prepare_v2(_db, sql, -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(_db));
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return s;
    }
    void exec(const char* sql) { step(stmt(sql)); }
    void step(sqlite3_stmt* s) {
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(_db));
    }
    static void text(sqlite3_stmt* s, int i, const QString& v) {
        const QByteArray u = v.toUtf8();
        sqlite3_bind_text(s, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }

private:
    sqlite3* _db = nullptr;
    std::map<const char*, sqlite3_stmt*> _stmts;
};

void enqueueRaw(Raw& raw, const QString& type, const QString& aggregate, const Json& payload, qint64 now) {
    auto s = raw.stmt("INSERT INTO outbox_ops (op_id, type, aggregate_id, payload, created_at) VALUES (?, ?, ?, ?, ?)");
    Raw::text(s, 1, Ulid::generate());
    Raw::text(s, 2, type);
    Raw::text(s, 3, aggregate);
    Raw::text(s, 4, dumpJson(payload));
    sqlite3_bind_int64(s, 5, now);
    raw.step(s);
}

QString rawOpen(Raw& raw, qint64 table) {
    const QDateTime nowTime = QDateTime::currentDateTime();
    const qint64 now = nowTime.toSecsSinceEpoch();
    raw.exec("BEGIN");
    const QString id = Ulid::generate();
    auto s = raw.stmt("SELECT * FROM sync_state WHERE key = ?");
    Raw::text(s, 1, "next_order_number");
    qint64 n = 1;
    if (sqlite3_step(s) == SQLITE_ROW) n = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))).toLongLong();
    s = raw.stmt("INSERT INTO sync_state (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value");
    Raw::text(s, 1, "next_order_number");
    Raw::text(s, 2, QString::number(n + 1));
    raw.step(s);
    const QString number = "C1-" + QString::number(n).rightJustified(6, '0');
    s = raw.stmt("INSERT INTO orders (id, number, channel, table_id, waiter_id, partner_id, partner_name, "
                 "external_reference, guests, opened_at) VALUES (?, ?, 'mesa', ?, 7, NULL, NULL, NULL, 1, ?)");
    Raw::text(s, 1, id);
    Raw::text(s, 2, number);
    sqlite3_bind_int64(s, 3, table);
    sqlite3_bind_int64(s, 4, now);
    raw.step(s);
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
    p["opened_at"] = toStd(payloadTime(nowTime));
    enqueueRaw(raw, opType::orderOpen, id, p, now);
    raw.exec("COMMIT");
    return id;
}

void rawAddItem(Raw& raw, const QString& orderId, qint64 productId, qint64 modifierId) {
    const QDateTime nowTime = QDateTime::currentDateTime();
    const qint64 now = nowTime.toSecsSinceEpoch();
    raw.exec("BEGIN");
    auto s = raw.stmt("SELECT * FROM products WHERE id = ?");
    sqlite3_bind_int64(s, 1, productId);
    if (sqlite3_step(s) != SQLITE_ROW) throw std::runtime_error("no product");
    const qint64 station = sqlite3_column_int64(s, 2);
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 5)));
    const qint64 price = sqlite3_column_int64(s, 6);
    const double rate = sqlite3_column_double(s, 7);
    const bool included = sqlite3_column_int64(s, 8) != 0;
    s = raw.stmt("SELECT * FROM orders WHERE id = ?");
    Raw::text(s, 1, orderId);
    if (sqlite3_step(s) != SQLITE_ROW) throw std::runtime_error("no order");
    s = raw.stmt("SELECT * FROM modifiers WHERE id IN (?) ORDER BY group_id, sort_order, id");
    sqlite3_bind_int64(s, 1, modifierId);
    if (sqlite3_step(s) != SQLITE_ROW) throw std::runtime_error("no modifier");
    const QString modName = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)));
    const qint64 modPrice = sqlite3_column_int64(s, 3);
    const LineTotals t = orderCalculator.line({price, 1.0, rate, modPrice, 0, included});
    const QString lineId = Ulid::generate();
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
    s = raw.stmt("INSERT INTO order_item_modifiers (id, order_item_id, modifier_id, name, price_cents) VALUES (?, ?, ?, ?, ?)");
    Raw::text(s, 1, modRowId);
    Raw::text(s, 2, lineId);
    sqlite3_bind_int64(s, 3, modifierId);
    Raw::text(s, 4, modName);
    sqlite3_bind_int64(s, 5, modPrice);
    raw.step(s);
    // Totals from the lines that count.
    QList<LineInput> inputs;
    s = raw.stmt("SELECT unit_price_cents, quantity, tax_rate_percent, modifiers_cents, discount_cents, "
                 "price_includes_tax FROM order_items WHERE order_id = ? AND status <> 'anulado'");
    Raw::text(s, 1, orderId);
    while (sqlite3_step(s) == SQLITE_ROW)
        inputs.push_back({sqlite3_column_int64(s, 0), sqlite3_column_double(s, 1), sqlite3_column_double(s, 2),
                          sqlite3_column_int64(s, 3), sqlite3_column_int64(s, 4), sqlite3_column_int64(s, 5) != 0});
    s = raw.stmt("SELECT tip_cents FROM orders WHERE id = ?");
    Raw::text(s, 1, orderId);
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
    item["unit_price_cents"] = price;
    item["seat"] = nullptr;
    item["notes"] = nullptr;
    item["modifiers"] = Json::array({mod});
    Json p = Json::object();
    p["items"] = Json::array({item});
    enqueueRaw(raw, opType::orderAddItems, orderId, p, now);
    raw.exec("COMMIT");
}

int rawSend(Raw& raw, const QString& orderId) {
    const QDateTime nowTime = QDateTime::currentDateTime();
    const qint64 now = nowTime.toSecsSinceEpoch();
    raw.exec("BEGIN");
    QStringList ids;
    auto s = raw.stmt("SELECT * FROM order_items WHERE order_id = ? AND status = 'pendiente' ORDER BY created_at, id");
    Raw::text(s, 1, orderId);
    while (sqlite3_step(s) == SQLITE_ROW) ids << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    s = raw.stmt("UPDATE order_items SET status = 'enviado', sent_at = ? WHERE id IN (?, ?, ?, ?, ?)");
    sqlite3_bind_int64(s, 1, now);
    for (int i = 0; i < 5; ++i) Raw::text(s, 2 + i, ids.value(i));
    raw.step(s);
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

void BM_RawSqlite(benchmark::State& state) {
    Raw raw(files->rawFile());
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
        if (sent != 5) state.SkipWithError("sent the wrong number of lines");
    }
    times.report(state);
}

// The fixed cost of one trip to the database worker and back, for reading the numbers above.
void BM_EmptyTransaction(benchmark::State& state) {
    AppDatabase db({files->repoDocs(), files->dir.path() + "/tmp"});
    for (auto _ : state) QCoro::waitFor(db.transaction([](Tx&) { return 0; }));
    db.close();
}

BENCHMARK(BM_EmptyTransaction)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OrderRepository)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Keeps the mean time per iteration of each benchmark to print the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration)
                seconds[r.run_name.function_name] = r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // As in the tests: a fixed zone, so local-time conversions do not re-read /etc/localtime each time.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", "America/Tegucigalpa");
    tzset();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    buildBusyDay();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto repo = reporter.seconds.find("BM_OrderRepository");
    const auto raw = reporter.seconds.find("BM_RawSqlite");
    if (repo != reporter.seconds.end() && raw != reporter.seconds.end() && raw->second > 0) {
        std::cout << "\nopen + addItem x5 + sendToKitchen: repository " << repo->second * 1000 << " ms, raw sqlite3 "
                  << raw->second * 1000 << " ms, ratio " << repo->second / raw->second << "\n"
                  << "mean per call: repository " << repo->second * 1000 / 7 << " ms\n";
    }
    benchmark::Shutdown();
    delete files;
    return 0;
}
