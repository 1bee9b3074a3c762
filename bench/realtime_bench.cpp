// The realtime client under a burst of large messages: a service in a process of its own sends
// 1,918 application events of 0.9 MB over 21 s to one client. Counters: the events published,
// the longest stall of the client's thread (the screen thread) and how much the process grew.
// Goal: every event published, no stall over 100 ms, growth under 128 MB.
// Baseline in the same run: the same burst read by a bare QWebSocket that does nothing with the
// messages. The time of each is the client thread's CPU time over the burst (the wall time is the
// burst's own pace); prints the ratio per event received last.

#include "core/data/remote/http_sync_api.h"
#include "core/data/remote/realtime_client.h"

#include "support/await.h"
#include "support/realtime_server.h"
#include "support/staff_server.h"

#include "bench_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <vector>
#include <string_view>

#include <time.h>

using namespace qv;

namespace {

constexpr int messages = 1918;
constexpr int burstMs = 21000;

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * 4096;
}

// Events received per run, by benchmark: a ratio of CPU time means something only when both read the burst.
std::map<std::string, std::vector<int>> receivedBy;

int medianOf(std::vector<int> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Starts the service's process and gives its port, 0 when it did not start.
quint16 startService(QProcess& service) {
    service.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--service")});
    if (!service.waitForReadyRead(10000)) return 0;
    return quint16(service.readLine().trimmed().toUInt());
}

// The screen thread's pulse: the longest gap between ticks meant to come every 10 ms, and the peak
// of the process's size.
struct Pulse {
    Pulse() : before(residentBytes()), peak(before) {
        clock.start();
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            const qint64 t = clock.elapsed();
            const qint64 gap = t - lastTick;
            worstGap = std::max(worstGap, gap);
            if (gap > 100) ++stallsOver100;
            lastTick = t;
            peak = std::max(peak, residentBytes());
        });
        ticker.start(10);
    }
    void report(benchmark::State& state, const std::string& name, int received) {
        ticker.stop();
        receivedBy[name].push_back(received);
        state.counters["events"] = received;
        state.counters["sent"] = messages;
        state.counters["worst_stall_ms"] = double(worstGap);
        state.counters["stalls_over_100ms"] = stallsOver100;
        state.counters["peak_growth_mb"] = double(peak - before) / (1024.0 * 1024.0);
    }
    QElapsedTimer clock;
    QTimer ticker;
    qint64 lastTick = 0, worstGap = 0, before, peak;
    int stallsOver100 = 0;
};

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
        const quint16 port = startService(service);
        if (port == 0) return state.SkipWithError("the service did not start");
        RealtimeClient client(api, {QStringLiteral("private-branch.1")},
                              RealtimeClient::buildUri(staff.baseUrl(), RealtimeSettings{QStringLiteral("app-key"), port, QStringLiteral("http")}));
        int received = 0;
        auto subscription = client.events().listen(nullptr, [&](const RealtimeEvent&) { ++received; });
        Pulse pulse;
        const double cpu = threadCpuSeconds();
        client.start();
        QEventLoop loop;
        QObject::connect(&service, &QProcess::finished, &loop, &QEventLoop::quit);
        loop.exec();
        state.SetIterationTime(threadCpuSeconds() - cpu);
        pulse.report(state, "BM_BurstOfLargeEvents", received);
        test::await(client.stop());
    }
}

// The least a client can do: the same burst on a bare socket that only counts the messages.
void BM_BareSocketBurst(benchmark::State& state) {
    test::StaffServer staff;
    for (auto _ : state) {
        QProcess service;
        const quint16 port = startService(service);
        if (port == 0) return state.SkipWithError("the service did not start");
        QWebSocket socket;
        int received = 0;
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString&) { ++received; });
        Pulse pulse;
        const double cpu = threadCpuSeconds();
        socket.open(RealtimeClient::buildUri(staff.baseUrl(), RealtimeSettings{QStringLiteral("app-key"), port, QStringLiteral("http")}));
        QEventLoop loop;
        QObject::connect(&service, &QProcess::finished, &loop, &QEventLoop::quit);
        loop.exec();
        state.SetIterationTime(threadCpuSeconds() - cpu);
        pulse.report(state, "BM_BareSocketBurst", received);
        socket.abort();
    }
}

}  // namespace

BENCHMARK(BM_BurstOfLargeEvents)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_BareSocketBurst)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--service") return serve(argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchkit::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.ms("BM_BurstOfLargeEvents/iterations:1/manual_time");
    const double bare = reporter.ms("BM_BareSocketBurst/iterations:1/manual_time");
    std::cout << "\nbaseline: the same burst read by a bare QWebSocket that does nothing with the messages; "
                 "time is the client thread's CPU time over the burst, compared per event received\n";
    const int oursEvents = medianOf(receivedBy["BM_BurstOfLargeEvents"]);
    const int bareEvents = medianOf(receivedBy["BM_BareSocketBurst"]);
    std::cout << "events received (median): " << oursEvents << " of " << messages << ", bare socket " << bareEvents
              << " (with the greeting)\n";
    // Per message received, so a client that drops what it cannot read does not look cheap.
    if (ours > 0 && bare > 0 && oursEvents > 0 && bareEvents > 0)
        std::cout << "burst of 1,918 events of 0.9 MB: " << ours << " ms, bare socket " << bare << " ms; per event "
                  << ours / oursEvents << " ms, bare " << bare / bareEvents << " ms, ratio "
                  << (ours / oursEvents) / (bare / bareEvents) << "\n";
    benchmark::Shutdown();
    return 0;
}
