// The realtime client under a burst of large messages: a service in a process of its own sends
// 1,918 application events of 0.9 MB over 21 s to one client. Counters: the events published,
// the longest stall of the client's thread (the screen thread) and how much the process grew.
// Goal: every event published, no stall over 100 ms, growth under 128 MB.

#include "core/data/remote/http_sync_api.h"
#include "core/data/remote/realtime_client.h"

#include "support/realtime_server.h"
#include "support/staff_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <iostream>
#include <string_view>

using namespace qv;

namespace {

constexpr int messages = 1918;
constexpr int burstMs = 21000;

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * 4096;
}

// The service's process: greets the first client, then sends the burst at an even pace.
int serve(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    test::RealtimeServer service;
    std::cout << service.port() << std::endl;
    const QString pad(900 * 1000, QLatin1Char('x'));
    const QString message = QStringLiteral(R"({"event":"order.updated","channel":"private-branch.1","data":"{\"pad\":\"%1\"}"})").arg(pad);
    int sent = 0;
    QTimer pace;
    QObject::connect(&pace, &QTimer::timeout, [&] {
        // At its pace whether the client listens or not: a message while it reconnects is lost.
        service.sendText(message);
        if (++sent == messages) {
            pace.stop();
            QTimer::singleShot(3000, &app, &QCoreApplication::quit);
        }
    });
    // The burst starts once the client is there.
    QTimer start;
    QObject::connect(&start, &QTimer::timeout, [&] {
        if (service.openConnections() == 0) return;
        start.stop();
        pace.start(burstMs / messages);
    });
    start.start(10);
    QTimer::singleShot(burstMs + 30000, &app, &QCoreApplication::quit);
    return app.exec();
}

void BM_BurstOfLargeEvents(benchmark::State& state) {
    test::StaffServer staff;
    std::optional<QString> serverUrl = staff.baseUrl();
    std::optional<QString> token = QStringLiteral("tok-rt");
    auto reader = [](std::optional<QString>* value) -> HttpSyncApi::TextReader {
        return [value]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(*value); };
    };
    HttpSyncApi api(reader(&serverUrl), reader(&token));
    for (auto _ : state) {
        QProcess service;
        service.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--service")});
        if (!service.waitForReadyRead(10000)) {
            state.SkipWithError("the service did not start");
            return;
        }
        const quint16 port = quint16(service.readLine().trimmed().toUInt());
        const qint64 before = residentBytes();
        qint64 peak = before;
        RealtimeClient client(api, {QStringLiteral("private-branch.1")},
                              RealtimeClient::buildUri(staff.baseUrl(), RealtimeSettings{QStringLiteral("app-key"), port, QStringLiteral("http")}));
        int received = 0;
        auto subscription = client.events().listen(nullptr, [&](const RealtimeEvent&) { ++received; });
        QElapsedTimer pulse;
        pulse.start();
        qint64 lastTick = 0, worstGap = 0;
        int stallsOver100 = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 t = pulse.elapsed();
            const qint64 gap = t - lastTick;
            worstGap = std::max(worstGap, gap);
            if (gap > 100) ++stallsOver100;
            lastTick = t;
            peak = std::max(peak, residentBytes());
        });
        ticker.start(10);
        client.start();
        QEventLoop loop;
        QObject::connect(&service, &QProcess::finished, &loop, &QEventLoop::quit);
        loop.exec();
        ticker.stop();
        state.counters["events"] = received;
        state.counters["sent"] = messages;
        state.counters["worst_stall_ms"] = double(worstGap);
        state.counters["stalls_over_100ms"] = stallsOver100;
        state.counters["peak_growth_mb"] = double(peak - before) / (1024.0 * 1024.0);
        QEventLoop stopping;
        bool stopped = false;
        auto stop = [](RealtimeClient* c, QEventLoop* l, bool* done) -> QCoro::Task<void> {
            co_await c->stop();
            *done = true;
            l->quit();
        };
        auto task = stop(&client, &stopping, &stopped);
        if (!stopped) stopping.exec();
    }
}

}  // namespace

BENCHMARK(BM_BurstOfLargeEvents)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--service") return serve(argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
