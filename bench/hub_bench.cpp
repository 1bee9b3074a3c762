// LAN hub throughput over 127.0.0.1: a writer posts batches of 50 operations to a real hub
// (which logs and applies them) and a reader terminal takes and applies them with its LAN
// exchange, until 10,000 operations have gone through. The baseline applies the same
// operations directly on a reader's file, in the same pages, without the hub.
// Catching up: a reader 20,000 operations behind takes them all in one exchange (against the
// direct application of the same 20,000); an exchange of a terminal with 10,000 pending
// operations the hub has already and nothing new (against one with nothing pending).
// The flood case: four processes open and reset new connections to the hub from 32 loopback
// addresses for 30 s while a terminal exchanges every 3 s with fresh connections; it reports
// the exchanges that succeeded, the longest stall of the hub's thread (the cashier's screen)
// and how much the process grew.
// Baselines in the same run: the direct application for the flow and the catch-up; the exchange with
// nothing pending for the one with 10,000 pending; and a bare HTTP round trip on loopback (a
// QTcpServer writing a fixed answer, a QNetworkAccessManager asking) for the empty exchange.
// Prints the ratios last.

#include "core/hub/http_hub_client.h"

#include "core/async/detach.h"

#include "support/await.h"
#include "support/connection_flood.h"
#include "support/lan_terminal.h"

#include "bench_support.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <QCoreApplication>
#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <iostream>
#include <string_view>

using namespace qv;
using namespace qv::db;

namespace {

constexpr int totalOps = 10000;
constexpr int batchSize = 50;
int round = 0;

// Half opens, half lines: each order is opened and gets one burger.
QList<RelayedOp> operations(int count) {
    ++round;
    QList<RelayedOp> ops;
    for (int i = 0; i < count / 2; ++i) {
        const QString order = QStringLiteral("r%1-o%2").arg(round).arg(i);
        ops << RelayedOp{order + "-open", "order.open", order,
                         Json{{"number", "C2-000001"}, {"channel", "llevar"}, {"opened_at", "2026-03-08T01:10:00.000Z"}}, "C2"};
        Json item = Json{{"id", toStd(order + "-l1")}, {"product_id", test::catalogueBurger}, {"quantity", 1},
                         {"unit_price_cents", 15000}, {"seat", nullptr}, {"notes", nullptr}, {"modifiers", Json::array()}};
        ops << RelayedOp{order + "-add", "order.add_items", order, Json{{"items", Json::array({item})}}, "C2"};
    }
    return ops;
}

void BM_PostToApplied(benchmark::State& state) {
    test::LanTerminal hub("C1"), reader("M1");
    const QString address = hub.serve();
    reader.useHub(address);
    HttpHubClient writer;
    double latencyMs = 0;
    qint64 batches = 0;
    for (auto _ : state) {
        const QList<RelayedOp> ops = operations(totalOps);
        for (int i = 0; i < ops.size(); i += batchSize) {
            const auto start = std::chrono::steady_clock::now();
            test::await(writer.send(address, QStringLiteral("clave-del-local"), ops.mid(i, batchSize)));
            test::await(reader.lan.exchange());
            latencyMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            ++batches;
        }
    }
    const qint64 lines = test::await(reader.db->count(reader.db->orderItems()));
    if (lines != qint64(state.iterations()) * totalOps / 2) state.SkipWithError("the reader missed operations");
    state.counters["ops_per_s"] = benchmark::Counter(double(state.iterations()) * totalOps, benchmark::Counter::kIsRate);
    state.counters["post_to_applied_ms"] = latencyMs / double(batches);
}

void BM_DirectApply(benchmark::State& state) {
    test::TestDatabase reader;
    test::seedCatalogue(*reader);
    LocalOpApplier applier(*reader);
    const int count = int(state.range(0));
    for (auto _ : state) {
        const QList<RelayedOp> ops = operations(count);
        for (int i = 0; i < ops.size(); i += 500) {
            const QList<RelayedOp> page = ops.mid(i, 500);
            const QDateTime now = applier.now();
            test::await(reader->transaction([page, applier, now](Tx& tx) {
                for (const RelayedOp& op : page) tx.transaction([&](Tx& inner) { applier.apply(inner, op, now); });
            }));
        }
    }
    state.counters["ops_per_s"] = benchmark::Counter(double(state.iterations()) * count, benchmark::Counter::kIsRate);
}

void BM_CatchUpInOneExchange(benchmark::State& state) {
    constexpr int behind = 20000;
    test::LanTerminal hub("C1"), reader("M1");
    reader.useHub(hub.serve());
    test::await(hub.store.accept(operations(behind), false));
    for (auto _ : state) test::await(reader.lan.exchange());
    const qint64 lines = test::await(reader.db->count(reader.db->orderItems()));
    if (lines != behind / 2) state.SkipWithError("the reader did not catch up in one exchange");
    state.counters["ops_per_s"] = benchmark::Counter(double(behind), benchmark::Counter::kIsRate);
}

// 10,000 orders opened here that the hub holds already.
void BM_ExchangeWithTenThousandPending(benchmark::State& state) {
    constexpr int pending = 10000;
    test::LanTerminal hub("C1"), reader("M1");
    reader.useHub(hub.serve());
    test::await(reader.db->transaction([](Tx& tx) {
        for (int i = 0; i < pending; ++i) {
            const QString order = QStringLiteral("pending-%1").arg(i);
            const QString opId = QStringLiteral("pending-op-%1").arg(i);
            tx.insert(tx.db().outboxOps(), OutboxOpsCompanion::insert({.opId = opId, .type = QStringLiteral("order.open"),
                                                                       .aggregateId = order, .payload = QStringLiteral("{}"),
                                                                       .createdAt = QDateTime::currentDateTimeUtc()}));
            tx.insert(tx.db().relaySent(), RelaySentCompanion::insert({.opId = opId}));
        }
    }));
    reader.exchange();
    for (auto _ : state) test::await(reader.lan.exchange());
}

void BM_EmptyExchange(benchmark::State& state) {
    test::LanTerminal hub("C1"), reader("M1");
    reader.useHub(hub.serve());
    test::await(hub.store.accept(operations(1000), false));
    reader.exchange();
    reader.exchange();
    for (auto _ : state) test::await(reader.lan.exchange());
}

// The least an exchange with nothing new can cost: one HTTP request and its answer on a kept-alive
// loopback connection, the answer written without reading anything.
void BM_BareHttpRoundTrip(benchmark::State& state) {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) return state.SkipWithError("cannot listen on 127.0.0.1");
    const QByteArray body = R"({"ops":[],"next":0})";
    const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            auto pending = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, pending, &answer] {
                pending->append(socket->readAll());
                while (pending->contains("\r\n\r\n")) {
                    pending->remove(0, pending->indexOf("\r\n\r\n") + 4);
                    socket->write(answer);
                }
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/hub/ops?since=0").arg(server.serverPort())));
    request.setRawHeader("X-Hub-Key", "clave-del-local");
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(30000);
    for (auto _ : state) {
        QNetworkReply* reply = nam.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished()) loop.exec();
        const bool ok = reply->error() == QNetworkReply::NoError && reply->readAll() == body;
        reply->deleteLater();
        if (!ok) return state.SkipWithError("the bare round trip failed");
    }
}

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * 4096;
}

QCoro::Task<void> exchangeFresh(test::LanTerminal* waiter, int* succeeded) {
    HttpHubClient fresh;
    LanSync lan(*waiter->db, waiter->settings, fresh, waiter->applier, waiter->secrets);
    try {
        co_await lan.exchange();
        ++*succeeded;
    } catch (const std::exception& e) {
        std::cerr << "exchange failed: " << e.what() << "\n";
    }
}

void BM_ExchangesDuringAConnectionFlood(benchmark::State& state) {
    constexpr int floodSeconds = 30;
    constexpr int processes = 4;
    constexpr int exchanges = 10;
    test::LanTerminal hub("C1"), waiter("M1");
    const QString address = hub.serve();
    waiter.useHub(address);
    waiter.exchange();
    for (auto _ : state) {
        const qint64 before = residentBytes();
        std::vector<std::unique_ptr<QProcess>> flooders;
        for (int p = 0; p < processes; ++p) {
            auto process = std::make_unique<QProcess>();
            process->start(QCoreApplication::applicationFilePath(),
                           {QStringLiteral("--flood"), address.section(QLatin1Char(':'), 1), QString::number(floodSeconds)});
            flooders.push_back(std::move(process));
        }
        // The screen thread's pulse: the longest gap between ticks meant to come every 10 ms.
        QElapsedTimer pulse;
        pulse.start();
        qint64 lastTick = 0, worstGap = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 t = pulse.elapsed();
            worstGap = std::max(worstGap, t - lastTick);
            lastTick = t;
        });
        ticker.start(10);
        int succeeded = 0, started = 0;
        QTimer schedule;
        QObject::connect(&schedule, &QTimer::timeout, [&] {
            if (started++ < exchanges) detach(exchangeFresh(&waiter, &succeeded));
        });
        schedule.start(floodSeconds * 1000 / exchanges);
        QEventLoop loop;
        QTimer::singleShot((floodSeconds + 5) * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        ticker.stop();
        schedule.stop();
        qint64 flooded = 0;
        for (auto& p : flooders) {
            p->waitForFinished(10000);
            flooded += p->readAllStandardOutput().split(' ').value(0).toLongLong();
        }
        state.counters["flood_connections"] = double(flooded);
        state.counters["exchanges_ok"] = succeeded;
        state.counters["exchanges"] = std::min(started, exchanges);
        state.counters["worst_stall_ms"] = double(worstGap);
        state.counters["grown_mb"] = double(residentBytes() - before) / (1024.0 * 1024.0);
    }
}

}  // namespace

BENCHMARK(BM_ExchangesDuringAConnectionFlood)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PostToApplied)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DirectApply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Arg(totalOps)->Arg(20000);
BENCHMARK(BM_CatchUpInOneExchange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_EmptyExchange)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ExchangeWithTenThousandPending)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_BareHttpRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

int main(int argc, char** argv) {
    // A flooding process of the flood case: 32 addresses, until its time is spent.
    if (argc == 4 && std::string_view(argv[1]) == "--flood") {
        std::atomic<bool> stop{false};
        std::atomic<qint64> opened{0};
        test::floodConnections({.port = quint16(std::atoi(argv[2])), .addresses = 32, .threads = 1,
                                .maxConnections = 100'000'000, .maxTime = std::chrono::seconds(std::atoi(argv[3]))},
                               2, stop, opened);
        std::cout << opened.load() << " connections\n";
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", "America/Tegucigalpa");
    tzset();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchkit::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double flow = reporter.ms("BM_PostToApplied/iterations:1/real_time");
    const double direct = reporter.ms("BM_DirectApply/10000/iterations:1/real_time");
    const double catchUp = reporter.ms("BM_CatchUpInOneExchange/iterations:1/real_time");
    const double direct20k = reporter.ms("BM_DirectApply/20000/iterations:1/real_time");
    const double pending = reporter.ms("BM_ExchangeWithTenThousandPending/min_time:1.000/real_time");
    const double empty = reporter.ms("BM_EmptyExchange/min_time:1.000/real_time");
    const double bare = reporter.ms("BM_BareHttpRoundTrip/min_time:1.000/real_time");
    std::cout << "\nbaselines: the same operations applied directly in transactions of 500, no hub; the exchange "
                 "with nothing pending; a bare HTTP round trip on loopback\n";
    auto line = [](const char* what, double ours, const char* baseline, double base) {
        if (ours > 0 && base > 0)
            std::cout << what << ": " << ours << " ms, " << baseline << " " << base << " ms, ratio " << ours / base << "\n";
    };
    line("10,000 operations posted and applied", flow, "applied directly", direct);
    line("catching up 20,000 in one exchange", catchUp, "applied directly", direct20k);
    line("exchange with 10,000 pending", pending, "with nothing pending", empty);
    line("exchange with nothing new", empty, "bare HTTP round trip", bare);
    benchmark::Shutdown();
    return 0;
}
