// The sync engine against a staff server double on 127.0.0.1.
// Pull: a branch of 5,000 products, 20,000 option rows (modifiers and their product links) and
// 500 open orders with lines and line options, through the engine (request, JSON, one
// transaction), against raw sqlite3 statements writing the same rows in one transaction. The raw
// baseline does no HTTP and no JSON, so the fair pair is the pull's transaction alone against it;
// the whole pull is shown against it too. Goal: the pull under 1 s and no more than 2x raw.
// Prints the ratios last.
// Push: 1,000 pending operations; the "ops_per_second" counter is the rate.

#include "bench_support.h"
#include "core/data/local/app_database.h"
#include "core/data/local/settings_store.h"
#include "core/data/remote/http_sync_api.h"
#include "core/security/memory_secure_store.h"
#include "core/sync/pull_logo_plan.h"
#include "core/sync/pull_transaction.h"
#include "core/sync/sync_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <iostream>
#include <memory>
#include <optional>

using namespace qv;

namespace {

// The JSON answer and the raw statements both loop over these counts, so a change here alters the
// two sides of the comparison together. Product ids run from 1 to this count, and it is also the
// modulus for option links and order lines, which keeps their product ids within that range.
constexpr int productCount = 5000;
constexpr int groupCount = 2000;
constexpr int modifiersPerGroup = 5;  // 10,000 modifiers and 10,000 product links
constexpr int orderCount = 500;
// The order amounts are literals that assume four lines: 4 x 5000 gives the subtotal and total of
// 20000. Another value here needs new amounts in pullAnswer and in the raw order statement.
constexpr int linesPerOrder = 4;

QString benchFolder() { return qv::benchkit::benchDirTemplate("quenvira-bench"); }

using qv::benchkit::await;
QCoreApplication* app() { return qv::benchkit::coreApp(); }

// Builds the whole answer from loop counters, so every call gives the same data. Its values appear
// a second time as literals and bindings in BM_PullRawSqlite. Edit both together, or the two sides
// no longer write comparable rows.
Json pullAnswer() {
    Json answer = Json::object();
    Json categories = Json::array();
    for (int c = 1; c <= 50; ++c) {
        categories.push_back({{"id", c}, {"name", "Categoría " + std::to_string(c)}, {"sort_order", c}, {"is_active", true}});
    }
    answer["categories"] = categories;
    Json products = Json::array();
    for (int p = 1; p <= productCount; ++p) {
        // The modulus spreads products over categories 1 to 50 and stations 1 to 3. Product 49
        // gets category 50 and product 50 wraps round to category 1, so each category id used
        // exists in the list above.
        products.push_back({{"id", p},
                            {"category_id", 1 + p % 50},
                            {"kitchen_station_id", 1 + p % 3},
                            {"sku", "SKU-" + std::to_string(p)},
                            {"name", "Producto " + std::to_string(p)},
                            {"price_cents", 1000 + p},
                            {"tax_rate_percent", 15},
                            {"price_includes_tax", true},
                            {"image_url", nullptr},
                            {"is_active", true}});
    }
    answer["products"] = products;
    answer["tables"] = Json::array();
    Json orders = Json::array();
    for (int o = 0; o < orderCount; ++o) {
        const std::string id = "ORD-" + std::to_string(o);
        Json items = Json::array();
        for (int l = 0; l < linesPerOrder; ++l) {
            const std::string lineId = id + "-" + std::to_string(l);
            // Each line names a different product: order 0 takes products 1 to 4, and order 499
            // ends at 1 + 1999 = 2000. The amounts agree with each other: 4500 plus the 500 option
            // is 5000, and the 15% tax contained in 5000 is 5000 x 15 / 115, about 652.
            items.push_back({{"id", lineId},
                             {"product_id", 1 + (o * linesPerOrder + l) % productCount},
                             {"kitchen_station_id", 1},
                             {"product_name", "Producto"},
                             {"quantity", 1},
                             {"unit_price_cents", 4500},
                             {"modifiers_cents", 500},
                             {"discount_cents", 0},
                             {"tax_rate_percent", 15},
                             {"tax_cents", 652},
                             {"total_cents", 5000},
                             {"seat", nullptr},
                             {"status", "enviado"},
                             {"invoice_id", nullptr},
                             {"notes", nullptr},
                             {"sent_at", "2026-03-01T12:05:00"},
                             {"created_at", "2026-03-01T12:00:00"},
                             {"modifiers", Json::array({{{"id", lineId + "-m"},
                                                         {"modifier_id", 1},
                                                         {"name", "Extra"},
                                                         {"price_cents", 500}}})}});
        }
        // The tax is worked out on the order's total, 20000 x 15 / 115, about 2609. It is one cent
        // more than four lines of 652, which add up to 2608.
        orders.push_back({{"id", id},
                          {"number", "C1-" + std::to_string(o)},
                          {"channel", "salon"},
                          {"status", "abierto"},
                          {"table_id", nullptr},
                          {"waiter_id", 7},
                          {"guests", 2},
                          {"subtotal_cents", 20000},
                          {"discount_cents", 0},
                          {"tax_cents", 2609},
                          {"tip_cents", 0},
                          {"total_cents", 20000},
                          {"opened_at", "2026-03-01T12:00:00"},
                          {"discounts", nullptr},
                          {"items", items}});
    }
    answer["orders"] = orders;
    Json groups = Json::array();
    for (int g = 1; g <= groupCount; ++g) {
        Json modifiers = Json::array();
        Json productIds = Json::array();
        for (int m = 0; m < modifiersPerGroup; ++m) {
            // Numbers the modifiers without gaps across groups: group 1 holds 1 to 5, group 2
            // starts at 6 and group 2000 ends at 10,000. The raw baseline uses the same formula.
            const int id = (g - 1) * modifiersPerGroup + m + 1;
            modifiers.push_back(
                {{"id", id}, {"name", "Opción " + std::to_string(id)}, {"price_cents", 500}, {"sort_order", m}, {"is_active", true}});
            // The 10,000 links go round the 5,000 products twice, so each product gets two groups.
            // Product 1, for example, is linked to group 1 and again to group 1001, where 5000 %
            // 5000 is 0. No pair of product and group repeats.
            productIds.push_back(1 + ((g - 1) * modifiersPerGroup + m) % productCount);
        }
        groups.push_back({{"id", g}, {"name", "Grupo"}, {"min_select", 0}, {"max_select", 2}, {"modifiers", modifiers},
                          {"product_ids", productIds}});
    }
    answer["modifier_groups"] = groups;
    answer["cursor"] = "bench";
    return answer;
}

// A minimal staff server: the pull answers a fixed body, the push applies every operation.
class BenchServer {
public:
    // Listens on port 0, so the system picks a free port, and url() can be read as soon as the
    // constructor returns. The server lives on the thread that creates it and answers only while
    // that thread's event loop runs, so its own work falls inside the measured time of the pull
    // and push benchmarks.
    explicit BenchServer(QByteArray pullBody) : _pullBody(std::move(pullBody)) {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* s = _server.nextPendingConnection()) {
                // Each connection has its own buffer, because a request can arrive in several
                // pieces. The lambda shares its ownership, so the buffer lives as long as the
                // socket's readyRead connection.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    serve(s, *buffer);
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()); }

private:
    // Answers every complete request at the front of the buffer and leaves an incomplete rest for
    // the next readyRead. The buffer is taken by reference, so what is removed here stays removed
    // between calls.
    void serve(QTcpSocket* s, QByteArray& buffer) {
        for (;;) {
            const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
            // The head has not fully arrived yet. This is also the way out once all the buffered
            // requests are answered and the buffer is empty.
            if (headEnd < 0) return;
            const QByteArray head = buffer.left(headEnd);
            qsizetype length = 0;
            for (const QByteArray& line : head.split('\n')) {
                // Header names are case-insensitive, hence the lowered copy for the test. The
                // prefix is 15 characters long, and trimmed() drops the space before the number
                // and the carriage return left by splitting on the line feed. A request without
                // this header keeps length 0, which suits a GET.
                if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
            }
            // The 4 is the blank line's "\r\n\r\n". With a head of 200 bytes and a body of 50,
            // nothing is answered before 254 bytes are there.
            if (buffer.size() < headEnd + 4 + length) return;
            const QByteArray body = buffer.mid(headEnd + 4, length);
            // Takes out exactly one request, so that bytes of a following one already received are
            // handled by the next turn of the loop.
            buffer.remove(0, headEnd + 4 + length);
            QByteArray answer;
            // Matches by prefix, so a query string after the path makes no difference: every pull
            // gets the full body, whatever cursor it sends.
            if (head.startsWith("GET /api/v1/staff/sync/pull")) {
                answer = _pullBody;
            } else {
                // Any other request is treated as a push and must be JSON with an "ops" array,
                // otherwise parse() or at() throws. Each operation is reported back under its own
                // op_id.
                Json results = Json::array();
                const Json request = Json::parse(body.constData(), body.constData() + body.size());
                for (const Json& op : request.at("ops")) {
                    results.push_back({{"op_id", op.at("op_id")}, {"status", "aplicada"}, {"error", nullptr}});
                }
                answer = QByteArray::fromStdString(Json({{"results", results}}).dump());
            }
            // The connection stays open after the answer, so the client relies on Content-Length
            // to know where the body ends.
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                     QByteArray::number(answer.size()) + "\r\n\r\n" + answer);
        }
    }

    QTcpServer _server;
    QByteArray _pullBody;
};

// A complete client side on a temporary folder: database, settings, HTTP client and engine. The
// token reader gives a fixed text, which BenchServer does not check. The address reader captures
// `this`, so a Terminal must stay where it was built.
struct Terminal {
    explicit Terminal(const QString& serverUrl)
        : db(db::DatabasePaths{dir.path(), dir.path()}),
          settings(db),
          url(serverUrl),
          api([this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(url); },
              []() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(QStringLiteral("bench")); }),
          engine(db, api, settings, secrets) {}

    // Members are built in this order and destroyed in reverse. The folder comes first because the
    // database paths are taken from it, and it is removed only after the database object is gone.
    // The engine comes last because its constructor receives four of the members above it.
    QTemporaryDir dir{benchFolder()};
    db::AppDatabase db;
    db::SettingsStore settings;
    QString url;
    HttpSyncApi api;
    MemorySecureStore secrets;
    SyncEngine engine;
};

// One terminal serves all iterations of a run, so only the first pull fills an empty database.
// Later ones bring the same rows to a database that already holds them. Building the answer, the
// server and the terminal stays outside the timed loop.
void BM_PullOurs(benchmark::State& state) {
    app();
    BenchServer server(QByteArray::fromStdString(pullAnswer().dump()));
    Terminal terminal(server.url());
    for (auto _ : state) {
        benchmark::DoNotOptimize(await(terminal.engine.pull()));
    }
}

// The part of the pull before its transaction: the request on 127.0.0.1 and the JSON parse.
void BM_PullRequestOnly(benchmark::State& state) {
    app();
    BenchServer server(QByteArray::fromStdString(pullAnswer().dump()));
    Terminal terminal(server.url());
    for (auto _ : state) {
        // Calls the HTTP client directly and passes no cursor, so nothing goes through the engine.
        benchmark::DoNotOptimize(await(terminal.api.pull(std::nullopt)));
    }
}

// The pull's transaction alone, on an answer already parsed: the part to compare with raw sqlite3.
void BM_PullTransactionOnly(benchmark::State& state) {
    app();
    BenchServer server(QByteArray("{}"));
    Terminal terminal(server.url());
    // The transaction's lambda holds a share of this one constant answer. Capturing it copies a
    // pointer rather than the large JSON tree, and the answer stays alive until the transaction
    // has finished with it.
    const auto answer = std::make_shared<const Json>(pullAnswer());
    for (auto _ : state) {
        benchmark::DoNotOptimize(await(terminal.db.transaction(
            [answer](db::Tx& tx) { return PullTransaction::run(tx, *answer, PullLogoPlan()).count; })));
    }
}

// Runs one or more statements separated by semicolons and throws with the connection's message on
// failure, so a broken baseline cannot pass as a fast one.
void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
}

// The same rows through prepared raw statements in one transaction, on a file with the same schema.
void BM_PullRawSqlite(benchmark::State& state) {
    app();
    QTemporaryDir dir(benchFolder());
    QString path;
    {
        // The application's own database class makes the file, and a query is awaited before the
        // path is taken. The tables must exist by then, because preparing a statement on a missing
        // table fails. The inner scope ends this connection before the raw one opens.
        db::AppDatabase schema(db::DatabasePaths{dir.path(), dir.path()});
        await(schema.count(schema.orders()));
        path = schema.filePath();
        schema.close();
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    exec(db, "PRAGMA journal_mode = WAL");
    // In WAL mode, FULL syncs the log at every commit, so the baseline's time includes that
    // durability cost. A weaker setting would make raw sqlite3 look faster and raise the printed
    // ratios.
    exec(db, "PRAGMA synchronous = FULL");
    auto prepare = [&](const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
        return s;
    };
    sqlite3_stmt* product = prepare(
        "INSERT OR REPLACE INTO products (id, category_id, kitchen_station_id, sku, image_url, name, price_cents, "
        "tax_rate_percent, price_includes_tax, is_active) VALUES (?, ?, ?, ?, NULL, ?, ?, 15.0, 1, 1)");
    sqlite3_stmt* group = prepare("INSERT INTO modifier_groups (id, name, min_select, max_select) VALUES (?, 'Grupo', 0, 2)");
    sqlite3_stmt* modifier = prepare(
        "INSERT INTO modifiers (id, group_id, name, price_cents, sort_order, is_active) VALUES (?, ?, ?, 500, ?, 1)");
    sqlite3_stmt* link = prepare("INSERT INTO product_modifier_groups (product_id, group_id) VALUES (?, ?)");
    sqlite3_stmt* order = prepare(
        "INSERT OR REPLACE INTO orders (id, number, channel, status, waiter_id, guests, subtotal_cents, discount_cents, "
        "tax_cents, tip_cents, total_cents, opened_at) VALUES (?, ?, 'salon', 'abierto', 7, 2, 20000, 0, 2609, 0, 20000, ?)");
    sqlite3_stmt* item = prepare(
        "INSERT INTO order_items (id, order_id, product_id, kitchen_station_id, product_name, quantity, unit_price_cents, "
        "modifiers_cents, discount_cents, tax_rate_percent, price_includes_tax, tax_cents, total_cents, status, sent_at, "
        "created_at) VALUES (?, ?, ?, 1, 'Producto', 1.0, 4500, 500, 0, 15.0, 1, 652, 5000, 'enviado', ?, ?)");
    sqlite3_stmt* itemModifier = prepare(
        "INSERT INTO order_item_modifiers (id, order_item_id, modifier_id, name, price_cents) VALUES (?, ?, 1, 'Extra', 500)");
    // These statements return no rows, so one step must end in SQLITE_DONE. The reset makes the
    // statement ready for the next row's bindings.
    auto step = [&](sqlite3_stmt* s) {
        if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
        sqlite3_reset(s);
    };
    auto text = [](sqlite3_stmt* s, int i, const std::string& v) {
        // SQLITE_TRANSIENT makes sqlite3 copy the text at once. Callers pass temporary strings
        // that are gone before step() runs, so a bare pointer would dangle. Parameter numbers
        // start at 1.
        sqlite3_bind_text(s, i, v.c_str(), int(v.size()), SQLITE_TRANSIENT);
    };
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    state.SetLabel("rows only: no HTTP, no JSON");
    for (auto _ : state) {
        exec(db, "BEGIN");
        for (int p = 1; p <= productCount; ++p) {
            sqlite3_bind_int64(product, 1, p);
            sqlite3_bind_int64(product, 2, 1 + p % 50);
            sqlite3_bind_int64(product, 3, 1 + p % 3);
            text(product, 4, "SKU-" + std::to_string(p));
            text(product, 5, "Producto " + std::to_string(p));
            sqlite3_bind_int64(product, 6, 1000 + p);
            step(product);
        }
        // Plain INSERTs follow for these three tables, so the rows of the previous iteration have
        // to go first or the same ids would be inserted again. Products need no such step because
        // their statement replaces existing rows.
        exec(db, "DELETE FROM modifier_groups; DELETE FROM modifiers; DELETE FROM product_modifier_groups;");
        for (int g = 1; g <= groupCount; ++g) {
            sqlite3_bind_int64(group, 1, g);
            step(group);
            for (int m = 0; m < modifiersPerGroup; ++m) {
                const int id = (g - 1) * modifiersPerGroup + m + 1;
                sqlite3_bind_int64(modifier, 1, id);
                sqlite3_bind_int64(modifier, 2, g);
                text(modifier, 3, "Opción " + std::to_string(id));
                sqlite3_bind_int64(modifier, 4, m);
                step(modifier);
                sqlite3_bind_int64(link, 1, 1 + ((g - 1) * modifiersPerGroup + m) % productCount);
                sqlite3_bind_int64(link, 2, g);
                step(link);
            }
        }
        for (int o = 0; o < orderCount; ++o) {
            const std::string id = "ORD-" + std::to_string(o);
            text(order, 1, id);
            text(order, 2, "C1-" + std::to_string(o));
            sqlite3_bind_int64(order, 3, now);
            step(order);
            // Clears the lines left by an earlier iteration. The options go first because the
            // subquery finds them through order_items. With the lines deleted first, it would find
            // nothing and the old options would remain.
            exec(db, ("DELETE FROM order_item_modifiers WHERE order_item_id IN (SELECT id FROM order_items WHERE "
                      "order_id = '" + id + "'); DELETE FROM order_items WHERE order_id = '" + id + "';").c_str());
            for (int l = 0; l < linesPerOrder; ++l) {
                const std::string lineId = id + "-" + std::to_string(l);
                text(itemModifier, 1, lineId + "-m");
                text(itemModifier, 2, lineId);
                step(itemModifier);
                text(item, 1, lineId);
                text(item, 2, id);
                sqlite3_bind_int64(item, 3, 1 + (o * linesPerOrder + l) % productCount);
                sqlite3_bind_int64(item, 4, now);
                sqlite3_bind_int64(item, 5, now);
                step(item);
            }
        }
        exec(db, "COMMIT");
    }
    // Every statement is finalized before the close, since sqlite3_close refuses with SQLITE_BUSY
    // while a prepared statement is still open.
    for (sqlite3_stmt* s : {product, group, modifier, link, order, item, itemModifier}) sqlite3_finalize(s);
    sqlite3_close(db);
}

// Each iteration queues 1,000 new operations in the outbox and times only the push that sends
// them. The server's parsing of the requests and building of the results count in that time too.
void BM_Push1000(benchmark::State& state) {
    app();
    BenchServer server(QByteArray("{}"));
    Terminal terminal(server.url());
    int round = 0;
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        // Filling the outbox is preparation, so the clock stands still until the transaction has
        // been awaited.
        state.PauseTiming();
        const int r = ++round;
        await(terminal.db.transaction([r, now](db::Tx& tx) {
            for (int i = 0; i < 1000; ++i) {
                // The round number keeps operation ids distinct between iterations: op-1-0 in the
                // first, op-2-0 in the second. The operations are spread over 50 orders with 20
                // each, so operations 3 and 53 both belong to ORD-3.
                tx.insert(tx.db().outboxOps(),
                          db::OutboxOpsCompanion::insert({.opId = QStringLiteral("op-%1-%2").arg(r).arg(i),
                                                          .type = QStringLiteral("order.add_items"),
                                                          .aggregateId = QStringLiteral("ORD-%1").arg(i % 50),
                                                          .payload = QStringLiteral(R"({"items":[{"product_id":1,"quantity":1.0}]})"),
                                                          .createdAt = now}));
            }
            return 0;
        }));
        state.ResumeTiming();
        const auto counts = await(terminal.engine.push());
        // A push that applied fewer operations would finish sooner and inflate the rate, so the
        // run is marked as failed instead of reported.
        if (counts.first != 1000) {
            state.SkipWithError("not every operation was applied");
            break;
        }
    }
    // kIsRate divides the total by the measured seconds: 3 iterations in 1.5 s give 3000 / 1.5 =
    // 2,000 operations per second.
    state.counters["ops_per_second"] = benchmark::Counter(1000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

// Wall time is used because a pull also waits for sockets and the disk, which CPU time would leave
// out. No iteration count is fixed, so the library chooses it and may call a function several
// times, each call with a new setup.
BENCHMARK(BM_PullOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PullTransactionOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PullRequestOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PullRawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Push1000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // The Qt application object has to exist before any socket or event loop is used. The
    // benchmarks call app() again themselves.
    app();
    benchmark::Initialize(&argc, argv);
    benchkit::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The lookup uses the full reported name, in which "/real_time" comes from UseRealTime().
    // Changing a registration above, for instance by fixing its iterations, changes the name and
    // needs the same change here.
    const double pull = reporter.ms("BM_PullOurs/real_time");
    const double tx = reporter.ms("BM_PullTransactionOnly/real_time");
    const double raw = reporter.ms("BM_PullRawSqlite/real_time");
    std::cout << "\nbaseline: raw sqlite3 writing the same rows in one transaction (no HTTP, no JSON)\n";
    // A ratio is printed only when both times are positive, which also rules out a division by
    // zero.
    if (tx > 0 && raw > 0)
        std::cout << "pull transaction alone: " << tx << " ms, raw sqlite3 " << raw << " ms, ratio " << tx / raw << "\n";
    if (pull > 0 && raw > 0)
        std::cout << "whole pull (request, JSON, transaction): " << pull << " ms, raw sqlite3 " << raw << " ms, ratio "
                  << pull / raw << "\n";
    benchmark::Shutdown();
    return 0;
}
