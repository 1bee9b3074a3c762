// LAN hub throughput over 127.0.0.1: a writer posts batches of 50 operations to a real hub
// (which logs and applies them) and a reader terminal takes and applies them with its LAN
// exchange, until 10,000 operations have gone through. The baseline applies the same
// operations directly on a reader's file, in the same pages, without the hub.

#include "core/hub/http_hub_client.h"

#include "support/lan_terminal.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <iostream>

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
            QCoro::waitFor(writer.send(address, QStringLiteral("clave-del-local"), ops.mid(i, batchSize)));
            QCoro::waitFor(reader.lan.exchange());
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
    for (auto _ : state) {
        const QList<RelayedOp> ops = operations(totalOps);
        for (int i = 0; i < ops.size(); i += 500) {
            const QList<RelayedOp> page = ops.mid(i, 500);
            const QDateTime now = applier.now();
            QCoro::waitFor(reader->transaction([page, applier, now](Tx& tx) {
                for (const RelayedOp& op : page) tx.transaction([&](Tx& inner) { applier.apply(inner, op, now); });
            }));
        }
    }
    state.counters["ops_per_s"] = benchmark::Counter(double(state.iterations()) * totalOps, benchmark::Counter::kIsRate);
}

void BM_EmptyExchange(benchmark::State& state) {
    test::LanTerminal hub("C1"), reader("M1");
    reader.useHub(hub.serve());
    test::await(hub.store.accept(operations(1000), false));
    reader.exchange();
    reader.exchange();
    for (auto _ : state) QCoro::waitFor(reader.lan.exchange());
}

}  // namespace

BENCHMARK(BM_PostToApplied)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DirectApply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_EmptyExchange)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", "America/Tegucigalpa");
    tzset();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
