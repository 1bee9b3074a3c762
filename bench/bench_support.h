#pragma once
// What the benchmark programs share: how they wait, where their files live, the raw sqlite3 baseline's statement
// cache, the reporter that keeps times for the closing ratios, and a busy day's settled orders.

#include "core/data/local/app_database.h"
#include "core/domain/op_types.h"
#include "core/domain/status_words.h"
#include "core/domain/ulid.h"
#include "support/await.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::benchkit {

// The program's one application object, made on first use. Without TZ, glibc re-reads
// /etc/localtime on every local-time conversion.
inline QCoreApplication* coreApp() {
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", "America/Tegucigalpa");
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a = new QCoreApplication(argc, argv);
    return a;
}

// Waits on a coroutine the one way tests do: its result or its error, within a cap.
using test::await;

// Runs the event loop until `done` holds or `timeoutMs` has passed; returns whether it holds. It
// sleeps only while no event is due, so a measured wait ends the moment its condition does.
template <class Done>
bool waitUntil(Done done, int timeoutMs = 10000) {
    if (done()) return true;
    const QDeadlineTimer deadline(timeoutMs);
    QTimer wake;  // only wakes the loop at the cap
    wake.setSingleShot(true);
    wake.start(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A QTemporaryDir template named after the program; QV_BENCH_DIR chooses where the files live (for
// example /dev/shm to leave the disk's fsync out).
inline QString benchDirTemplate(const QString& name) {
    const QString base = qEnvironmentVariableIsEmpty("QV_BENCH_DIR") ? QDir::tempPath() : qEnvironmentVariable("QV_BENCH_DIR");
    return base + QLatin1Char('/') + name + QStringLiteral("-XXXXXX");
}

// The baseline's connection: each statement prepared once, reset and unbound on every use.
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
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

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
    static QString col(sqlite3_stmt* s, int i) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)));
    }

private:
    sqlite3* _db = nullptr;
    std::map<const char*, sqlite3_stmt*> _stmts;
};

// Keeps the time per iteration of each benchmark (by name, without the aggregate's suffix) to print
// the closing ratios: with repetitions, the median of them.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            if (r.error_occurred || r.iterations <= 0) continue;
            const double perIteration = r.real_accumulated_time / double(r.iterations);
            if (r.run_type == Run::RT_Iteration) _each[r.run_name.str()].push_back(perIteration);
            else if (r.aggregate_name == "median") _median[r.run_name.str()] = perIteration;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Milliseconds per iteration, 0 when the benchmark did not run (or failed).
    double ms(const std::string& name) const {
        if (auto m = _median.find(name); m != _median.end()) return m->second * 1000;
        auto it = _each.find(name);
        if (it == _each.end() || it->second.empty()) return 0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2) * 1000;
    }

private:
    std::map<std::string, std::vector<double>> _each;
    std::map<std::string, double> _median;
};

// A day already served: `orders` paid table orders, opened `secondsApart` from twelve hours ago, each
// with `linesPerOrder` delivered lines over the first `products` products and `tables` tables. With
// `sentWithOutbox`, each line also carries its kitchen time and a settled outbox row.
struct PaidDay {
    int orders = 0;
    int linesPerOrder = 0;
    int tables = 0;
    int products = 0;
    int secondsApart = 0;
    bool sentWithOutbox = false;
};

inline void insertPaidDay(db::Tx& tx, const PaidDay& day) {
    const auto& d = tx.db();
    const QDateTime start = QDateTime::currentDateTime().addSecs(-12 * 3600);
    for (int o = 0; o < day.orders; ++o) {
        const QString orderId = Ulid::generate();
        const QDateTime opened = start.addSecs(qint64(o) * day.secondsApart);
        auto order = db::OrdersCompanion::insert({.id = orderId,
                                                  .number = QString("C1-%1").arg(o + 1, 6, 10, QLatin1Char('0')),
                                                  .channel = orderChannel::mesa,
                                                  .openedAt = opened});
        order.status = orderStatus::pagado;
        order.tableId = std::optional<qint64>(1 + o % day.tables);
        tx.insert(d.orders(), order);
        for (int l = 0; l < day.linesPerOrder; ++l) {
            auto line = db::OrderItemsCompanion::insert({.id = Ulid::generate(),
                                                         .orderId = orderId,
                                                         .productId = qint64(1 + (o + l) % day.products),
                                                         .productName = QString("Producto"),
                                                         .unitPriceCents = qint64(6000),
                                                         .taxRatePercent = 15.0,
                                                         .totalCents = qint64(6000),
                                                         .createdAt = opened});
            line.status = lineStatus::entregado;
            if (day.sentWithOutbox) line.sentAt = std::optional<QDateTime>(opened);
            tx.insert(d.orderItems(), line);
            if (!day.sentWithOutbox) continue;
            auto op = db::OutboxOpsCompanion::insert({.opId = Ulid::generate(),
                                                      .type = opType::orderAddItems,
                                                      .aggregateId = orderId,
                                                      .payload = QString("{}"),
                                                      .createdAt = opened});
            op.status = outboxStatus::rechazada;
            tx.insert(d.outboxOps(), op);
        }
    }
}

}  // namespace qv::benchkit
