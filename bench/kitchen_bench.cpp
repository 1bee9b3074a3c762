// The kitchen display on a busy evening: 40 open tickets with 300 lines. Measures the time from a
// tap on a line until its card shows the new stage (laid out and painted), and the same after
// another terminal's batch of 50 line changes written in one transaction. Each is compared in the
// same run with the data path alone: the same write, then the same watched ticket query answering,
// with no screen open. Goals: a tap 16 ms at the median and 33 ms at the 99th percentile, a batch
// 50 ms. Prints the ratios last.

#include "core/data/local/demo_data.h"
#include "core/data/local/query.h"
#include "core/data/repositories/kitchen_repository.h"
#include "core/data/repositories/order_repository.h"
#include "core/di/container.h"
#include "core/domain/status_words.h"
#include "core/providers/core_providers.h"
#include "core/security/memory_secure_store.h"
#include "features/kitchen/kitchen_providers.h"
#include "features/kitchen/kitchen_screen.h"
#include "features/kitchen/ticket_card.h"
#include "support/test_database.h"
#include "ui/kit/navigator.h"

#include "bench_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <vector>

using namespace qv;
using benchkit::await;
using benchkit::waitUntil;

namespace {

constexpr int ticketCount = 40;
constexpr int lineCount = 300;
constexpr int batchSize = 50;

QString documentsDir() {
    static QTemporaryDir dir(benchkit::benchDirTemplate("qv-kitchen"));
    return dir.path();
}

struct Kitchen {
    test::TestDatabase database{documentsDir()};
    std::unique_ptr<Container> container;
    std::unique_ptr<QWidget> window;
    KitchenScreen* screen = nullptr;
    std::unique_ptr<QCoro::Task<QVariant>> push;
    QStringList lineIds;

    Kitchen() {
        await(DemoData(*database, database.settings()).ensureLoaded());
        OrderRepository orders(*database);
        // 40 tables' orders of 7 or 8 kitchen lines each, all sent: 300 lines, one station.
        int made = 0;
        for (int t = 0; t < ticketCount; ++t) {
            const QString id = await(orders.open({.channel = orderChannel::llevar, .terminalCode = QStringLiteral("T01")}));
            const int lines = t < lineCount - ticketCount * 7 ? 8 : 7;
            for (int l = 0; l < lines; ++l, ++made)
                await(orders.addItem(id, {.productId = 1 + (made % 5), .quantity = 1}));
            await(orders.sendToKitchen(id));
        }
        const auto& items = database->orderItems();
        for (const auto& i : await(database->get(db::select(items).orderBy({items.id.asc()})))) lineIds << i.id;
    }

    // The display at the program's window size, every line on it; false if it never got there.
    bool openScreen() {
        if (screen) return true;
        std::shared_ptr<db::AppDatabase> shared(database.db.get(), [](db::AppDatabase*) {});
        // A terminal's keychain works: the sync each tap asks for reads its token from memory here.
        container = std::make_unique<Container>(std::vector<ProviderOverride>{
            databaseProvider.overrideWithValue(shared),
            secureStoreProvider.overrideWithValue(std::make_shared<MemorySecureStore>())});
        window = std::make_unique<QWidget>();
        window->resize(1280, 720);
        auto* nav = new ui::Navigator(window.get());
        nav->setGeometry(window->rect());
        nav->setRoot(new QWidget);
        screen = new KitchenScreen(*container);
        push = std::make_unique<QCoro::Task<QVariant>>(nav->push(screen));
        window->show();
        return waitUntil([&] { return lineCountOnScreen() == lineCount; }, 60000) && showFrame();
    }
    // No screen at all: the baseline's watched query is the only reader.
    void closeScreen() {
        delete screen;  // its push ends first
        screen = nullptr;
        push.reset();
        window.reset();
        container.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // What a frame would do now: every pending layout pass, then painting what changed.
    bool showFrame() {
        QCoreApplication::sendPostedEvents();
        return true;
    }

    int lineCountOnScreen() const {
        int n = 0;
        for (auto* c : screen->cards()) n += static_cast<int>(c->ticket().lines.size());
        return n;
    }
    int preparingOnScreen() const {
        int n = 0;
        for (auto* c : screen->cards())
            for (const auto& l : c->ticket().lines) n += l.item.status == lineStatus::enPreparacion ? 1 : 0;
        return n;
    }
    // Every line shown and none in preparation: the screen has caught up with the last reset.
    [[nodiscard]] bool screenSettled() {
        return waitUntil([&] { return lineCountOnScreen() == lineCount && preparingOnScreen() == 0; }, 10000) && showFrame();
    }
    // Puts lines back as the kitchen received them (outside the measured time).
    void reset(const QStringList& ids) {
        const auto& items = database->orderItems();
        await(database->update(items, items.id.isIn(ids), db::OrderItemsCompanion{.status = lineStatus::enviado}));
    }
    // Another terminal's batch: 50 lines change stage in one transaction, as a sync or the LAN applier writes them.
    void remoteBatch(const QStringList& ids, const QString& status) {
        await(database->transaction([ids, status](db::Tx& tx) {
            const auto& it = tx.db().orderItems();
            for (const QString& id : ids) tx.update(it, it.id.equals(id), db::OrderItemsCompanion{.status = status});
            return 0;
        }));
    }
};

Kitchen* bench = nullptr;

// Every measured tap, over all repetitions, for the 99th percentiles.
std::vector<double> tapSamples;
std::vector<double> tapDataSamples;

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size())))];
}

void BM_TapUntilCardShowsIt(benchmark::State& state) {
    if (!bench->openScreen()) {
        state.SkipWithError("the display never showed every line");
        return;
    }
    // The benchmark before may have left its last reset on its way to the screen.
    if (!bench->screenSettled()) {
        state.SkipWithError("the display never showed every line");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        kitchen::TicketCard* card = bench->screen->cards()[i % ticketCount];
        const QString id = card->ticket().lines.first().item.id;
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(card->lineRows().first(), Qt::LeftButton);
        if (!waitUntil([&] { return bench->lineCountOnScreen() == lineCount - 1; }, 10000) || !bench->showFrame()) {
            state.SkipWithError("no update");
            break;
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        tapSamples.push_back(seconds * 1000);
        bench->reset({id});
        if (!bench->screenSettled()) {
            state.SkipWithError("no reset");
            break;
        }
        ++i;
    }
}

// The same change through the repository alone, until the watched ticket query answers it.
void BM_TapDataPathOnly(benchmark::State& state) {
    bench->closeScreen();
    KitchenRepository repo(*bench->database);
    int seen = 0;
    int lines = 0;
    auto sub = repo.watchTickets().listen(nullptr, [&](const QList<KitchenTicket>& t) {
        ++seen;
        lines = 0;
        for (const auto& k : t) lines += static_cast<int>(k.lines.size());
    });
    if (!waitUntil([&] { return seen > 0 && lines == lineCount; })) {
        state.SkipWithError("the ticket query never answered");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        const QString id = bench->lineIds[(i * 7) % lineCount];
        const QString order = await(bench->database->getSingle(
                                        db::select(bench->database->orderItems()).where(bench->database->orderItems().id.equals(id))))
                                  .orderId;
        QElapsedTimer timer;
        timer.start();
        auto advance = repo.advance(order, {id}, lineStatus::listo);
        if (!waitUntil([&] { return lines == lineCount - 1; }, 10000)) {
            state.SkipWithError("no update");
            break;
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        tapDataSamples.push_back(seconds * 1000);
        bench->reset({id});
        if (!waitUntil([&] { return lines == lineCount; }, 10000)) {
            state.SkipWithError("no reset");
            break;
        }
        ++i;
    }
}

void BM_RemoteBatchRebuild(benchmark::State& state) {
    if (!bench->openScreen() || !bench->screenSettled()) {
        state.SkipWithError("the display never showed every line");
        return;
    }
    bool preparing = false;
    int offset = 0;
    for (auto _ : state) {
        const QStringList ids = bench->lineIds.mid(offset, batchSize);
        QElapsedTimer timer;
        timer.start();
        bench->remoteBatch(ids, preparing ? lineStatus::enviado : lineStatus::enPreparacion);
        const int want = preparing ? 0 : batchSize;
        if (!waitUntil([&] { return bench->preparingOnScreen() == want; }, 10000) || !bench->showFrame()) {
            state.SkipWithError("no rebuild");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (preparing) offset = (offset + batchSize) % (lineCount - batchSize);
        preparing = !preparing;
    }
    bench->reset(bench->lineIds);
    if (!bench->screenSettled()) state.SkipWithError("the display never settled after the batches");
}

void BM_RemoteBatchDataPathOnly(benchmark::State& state) {
    bench->closeScreen();
    KitchenRepository repo(*bench->database);
    int preparingSeen = -1;
    auto sub = repo.watchTickets().listen(nullptr, [&](const QList<KitchenTicket>& t) {
        preparingSeen = 0;
        for (const auto& k : t)
            for (const auto& l : k.lines) preparingSeen += l.item.status == lineStatus::enPreparacion ? 1 : 0;
    });
    if (!waitUntil([&] { return preparingSeen == 0; })) {
        state.SkipWithError("the ticket query never answered");
        return;
    }
    bool preparing = false;
    for (auto _ : state) {
        const QStringList ids = bench->lineIds.mid(0, batchSize);
        QElapsedTimer timer;
        timer.start();
        bench->remoteBatch(ids, preparing ? lineStatus::enviado : lineStatus::enPreparacion);
        const int want = preparing ? 0 : batchSize;
        if (!waitUntil([&] { return preparingSeen == want; }, 10000)) {
            state.SkipWithError("no answer");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        preparing = !preparing;
    }
    bench->reset(bench->lineIds);
    if (!waitUntil([&] { return preparingSeen == 0; })) state.SkipWithError("the last reset never answered");
}

}  // namespace

BENCHMARK(BM_TapDataPathOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_TapUntilCardShowsIt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RemoteBatchDataPathOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RemoteBatchRebuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(3)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", "America/Tegucigalpa");
    tzset();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench = new Kitchen;
    benchkit::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bench->closeScreen();
    delete bench;
    const double tap = reporter.ms("BM_TapUntilCardShowsIt/iterations:60/repeats:3/manual_time");
    const double tapData = reporter.ms("BM_TapDataPathOnly/iterations:60/repeats:3/manual_time");
    const double batch = reporter.ms("BM_RemoteBatchRebuild/iterations:30/repeats:3/manual_time");
    const double batchData = reporter.ms("BM_RemoteBatchDataPathOnly/iterations:30/repeats:3/manual_time");
    const double p99 = percentile(tapSamples, 0.99);
    const double dataP99 = percentile(tapDataSamples, 0.99);
    std::cout << "\nbaseline: the same write and the same watched ticket query, with no screen open\n";
    if (tap > 0 && tapData > 0)
        std::cout << "tap until the card shows it: median " << tap << " ms (goal 16), p99 " << p99
                  << " ms (goal 33); data path alone: median " << tapData << " ms, p99 " << dataP99
                  << " ms; ratio " << tap / tapData << " at the median, " << p99 / dataP99 << " at p99\n";
    if (batch > 0 && batchData > 0)
        std::cout << "batch of " << batchSize << " lines until the display shows it: median " << batch
                  << " ms (goal 50), data path alone " << batchData << " ms, ratio " << batch / batchData << "\n";
    benchmark::Shutdown();
    return 0;
}
