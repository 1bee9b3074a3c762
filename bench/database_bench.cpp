// One order row, one line and one outbox row in a transaction: through the database object, and
// through raw sqlite3 calls on a second file in the same run. Also a watched select of 200 rows
// re-run after an insert. Compare the "ours" and "raw" times (target: ours <= 1.3x raw); the ratio
// is printed last.

#include "core/data/local/app_database.h"

#include "bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <iostream>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>

using namespace qv::db;

namespace {

// QV_BENCH_DIR=/dev/shm measures the layer without the disk's sync.
QString benchFolder() { return qv::benchkit::benchDirTemplate("quenvira-bench"); }

using qv::benchkit::await;
QCoreApplication* app() { return qv::benchkit::coreApp(); }

// Runs inside the caller's transaction and opens none itself. Every id is derived from i, so 7
// gives order "o7", number "C1-7", line "o7-l" and operation "o7-op". A caller must not repeat i
// on the same file, or the ids repeat. The returned 0 carries no information.
int writeOrder(Tx& tx, int i, const QDateTime& now) {
    const QString id = QStringLiteral("o%1").arg(i);
    tx.insert(tx.db().orders(), OrdersCompanion::insert({.id = id, .number = QStringLiteral("C1-%1").arg(i),
                                                         .channel = QString("mesa"), .openedAt = now}));
    tx.insert(tx.db().orderItems(), OrderItemsCompanion::insert({.id = id + "-l", .orderId = id, .productId = 1,
                                                                 .productName = QString("Baleada"), .unitPriceCents = 4500,
                                                                 .taxRatePercent = 15.0, .totalCents = 4500,
                                                                 .createdAt = now}));
    tx.insert(tx.db().outboxOps(), OutboxOpsCompanion::insert({.opId = id + "-op", .type = QString("order.open"),
                                                               .aggregateId = id, .payload = QString("{}"),
                                                               .createdAt = now}));
    return 0;
}

void BM_TransactionOurs(benchmark::State& state) {
    app();
    // Each call gets a fresh folder, so the counter can restart at 0 without meeting ids from an
    // earlier call. The folder is declared before the database and is therefore destroyed after
    // it.
    QTemporaryDir dir(benchFolder());
    AppDatabase db(DatabasePaths{dir.path(), dir.path()});
    // The awaited count makes the database answer once before the loop, which keeps first-use work
    // out of the timed part.
    await(db.count(db.orders()));
    int i = 0;
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        // The body gets its own copies of the number and the time, so it does not depend on this
        // frame's counter.
        const int n = ++i;
        await(db.transaction([n, now](Tx& tx) { return writeOrder(tx, n, now); }));
    }
}

// The cost of a round trip to the database worker alone: an empty transaction body.
void BM_EmptyJob(benchmark::State& state) {
    app();
    QTemporaryDir dir(benchFolder());
    AppDatabase db(DatabasePaths{dir.path(), dir.path()});
    await(db.count(db.orders()));
    // SELECT 1 reads no table, so the time is nearly all handing over the job and getting its
    // answer back.
    for (auto _ : state) await(db.customSelect(QStringLiteral("SELECT 1")));
}

void exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

void BM_TransactionRaw(benchmark::State& state) {
    app();
    QTemporaryDir dir(benchFolder());
    {
        // The database object lives only in this block: it gives the file its tables and is gone
        // before the raw connection opens the same file.
        AppDatabase schema(DatabasePaths{dir.path(), dir.path()});
        await(schema.count(schema.orders()));
    }
    sqlite3* db = nullptr;
    sqlite3_open((dir.path() + "/quenvira.sqlite").toUtf8().constData(), &db);
    sqlite3_stmt *o, *l, *x;
    // The three statements are prepared once, outside the loop, so the raw time holds binding and
    // stepping but no SQL parsing.
    sqlite3_prepare_v2(db, "INSERT INTO orders (id, number, channel, opened_at) VALUES (?, ?, ?, ?)", -1, &o, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO order_items (id, order_id, product_id, product_name, unit_price_cents, "
                           "tax_rate_percent, total_cents, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)", -1, &l, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO outbox_ops (op_id, type, aggregate_id, payload, created_at) VALUES (?, ?, ?, ?, ?)",
                       -1, &x, nullptr);
    int i = 0;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (auto _ : state) {
        const QByteArray id = QByteArray("o") + QByteArray::number(++i);
        // The texts match those of writeOrder: the first pass writes "o1", "C1-1", "o1-l" and
        // "o1-op".
        const QByteArray line = id + "-l", op = id + "-op", number = "C1-" + QByteArray::number(i);
        exec(db, "BEGIN");
        // SQLITE_TRANSIENT makes SQLite copy the bytes. A binding outlives sqlite3_reset, while
        // these byte arrays end with the pass. The literals below exist for the whole run, so
        // SQLITE_STATIC spares them the copy.
        sqlite3_bind_text(o, 1, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(o, 2, number.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(o, 3, "mesa", -1, SQLITE_STATIC);
        sqlite3_bind_int64(o, 4, now);
        sqlite3_step(o);
        // A stepped statement refuses new bindings until it is reset, so without this the next
        // pass could not bind its values.
        sqlite3_reset(o);
        sqlite3_bind_text(l, 1, line.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(l, 2, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(l, 3, 1);
        sqlite3_bind_text(l, 4, "Baleada", -1, SQLITE_STATIC);
        sqlite3_bind_int64(l, 5, 4500);
        sqlite3_bind_double(l, 6, 15.0);
        sqlite3_bind_int64(l, 7, 4500);
        sqlite3_bind_int64(l, 8, now);
        sqlite3_step(l);
        sqlite3_reset(l);
        sqlite3_bind_text(x, 1, op.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(x, 2, "order.open", -1, SQLITE_STATIC);
        sqlite3_bind_text(x, 3, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(x, 4, "{}", -1, SQLITE_STATIC);
        sqlite3_bind_int64(x, 5, now);
        sqlite3_step(x);
        sqlite3_reset(x);
        exec(db, "COMMIT");
    }
    // Statements go before the connection, because sqlite3_close answers SQLITE_BUSY and stays
    // open while one is left.
    sqlite3_finalize(o);
    sqlite3_finalize(l);
    sqlite3_finalize(x);
    sqlite3_close(db);
}

// The journal choice: one three-row transaction through raw sqlite3 with the rollback journal
// (SQLite's default, synchronous FULL) against write-ahead logging with synchronous FULL. Both
// keep every committed transaction across a power loss. Run on a disk (not /dev/shm) to see the
// syncs.
void BM_CommitJournal(benchmark::State& state) {
    app();
    // The argument picks the journal: 1 is write-ahead logging, 0 the rollback journal.
    const bool wal = state.range(0) == 1;
    QTemporaryDir dir(benchFolder());
    {
        AppDatabase schema(DatabasePaths{dir.path(), dir.path()});
        await(schema.count(schema.orders()));
    }
    sqlite3* db = nullptr;
    sqlite3_open((dir.path() + "/quenvira.sqlite").toUtf8().constData(), &db);
    // WAL mode is stored in the file and outlasts the connection that set it, so the other case
    // asks for DELETE outright instead of counting on the default. The mode can't change inside a
    // transaction, hence its place before the loop.
    exec(db, wal ? "PRAGMA journal_mode = WAL" : "PRAGMA journal_mode = DELETE");
    // Unlike WAL mode, this setting belongs to the connection, so it has to be made on this one.
    exec(db, "PRAGMA synchronous = FULL");
    sqlite3_stmt* x = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO outbox_ops (op_id, type, aggregate_id, payload, created_at) VALUES (?, ?, ?, ?, ?)",
                       -1, &x, nullptr);
    int i = 0;
    for (auto _ : state) {
        exec(db, "BEGIN");
        for (int k = 0; k < 3; ++k) {
            // The counter runs on across transactions: the first writes op1 to op3, the second op4
            // to op6.
            const QByteArray id = "op" + QByteArray::number(++i);
            sqlite3_bind_text(x, 1, id.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(x, 2, "order.open", -1, SQLITE_STATIC);
            sqlite3_bind_text(x, 3, "o", -1, SQLITE_STATIC);
            sqlite3_bind_text(x, 4, "{}", -1, SQLITE_STATIC);
            sqlite3_bind_int64(x, 5, i);
            sqlite3_step(x);
            sqlite3_reset(x);
        }
        exec(db, "COMMIT");
    }
    state.SetLabel(wal ? "WAL, synchronous FULL" : "rollback journal, synchronous FULL");
    sqlite3_finalize(x);
    sqlite3_close(db);
}

// A watched select of 200 rows: the time from an insert to the re-run result arriving.
void BM_WatchedSelect200(benchmark::State& state) {
    app();
    QTemporaryDir dir(benchFolder());
    AppDatabase db(DatabasePaths{dir.path(), dir.path()});
    const QDateTime now = QDateTime::currentDateTime();
    // Seeds orders o0 to o199 in one transaction, before the watch exists, so the seeding causes
    // no emissions to count.
    await(db.transaction([now](Tx& tx) {
        for (int i = 0; i < 200; ++i) writeOrder(tx, i, now);
        return 0;
    }));
    int emissions = 0;
    const auto& t = db.orders();
    auto sub = db.watch(select(t).where(t.status.equals(QString("abierto"))).orderBy({t.number.asc()}).limit(200))
                   .listen(nullptr, [&](const QList<Order>&) { ++emissions; });
    while (emissions < 1) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    int n = 1000;
    for (auto _ : state) {
        // Read before the transaction starts. If the new result arrives while the commit is still
        // being awaited, the count already differs and the wait below ends at once. Read
        // afterwards, it could miss that emission and wait for another.
        const int before = emissions;
        const int k = ++n;
        await(db.transaction([k, now](Tx& tx) {
            tx.insert(tx.db().outboxOps(), OutboxOpsCompanion::insert({.opId = QStringLiteral("x%1").arg(k),
                                                                       .type = QString("t"), .aggregateId = QString("a"),
                                                                       .payload = QString("{}"), .createdAt = now}));
            // This update touches the table being watched; the outbox row above is in another one.
            // It changes seeded order o1 and adds no order, so the select keeps its size, and the
            // new k gives the row a different note each pass.
            tx.update(tx.db().orders(), tx.db().orders().id.equals(QString("o1")),
                      OrdersCompanion{.notes = std::optional<QString>(QString::number(k))});
            return 0;
        }));
        while (emissions == before) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

}  // namespace

BENCHMARK(BM_TransactionOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyJob)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransactionRaw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WatchedSelect200)->Unit(benchmark::kMicrosecond);
// Waiting for the disk's sync uses little processor time, so this one is measured by the wall
// clock.
BENCHMARK(BM_CommitJournal)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
int main(int argc, char** argv) {
    qv::benchkit::coreApp();
    benchmark::Initialize(&argc, argv);
    qv::benchkit::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Results are looked up by the registered name. An argument or UseRealTime adds a suffix to
    // that name, so changing a registration means changing the lookup too.
    const double ours = reporter.ms("BM_TransactionOurs");
    const double raw = reporter.ms("BM_TransactionRaw");
    std::cout << "\nbaseline: raw sqlite3 calls writing the same rows on a file with the same schema and durability\n";
    // Both times must be positive, which also keeps the division from meeting zero. They come in
    // milliseconds and are printed in microseconds: 0.25 becomes 250 us.
    if (ours > 0 && raw > 0)
        std::cout << "one order, one line, one outbox row: ours " << ours * 1000 << " us, raw " << raw * 1000
                  << " us, ratio " << ours / raw << "\n";
    benchmark::Shutdown();
    return 0;
}
