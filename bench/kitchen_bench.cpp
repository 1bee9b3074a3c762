// The kitchen display on a busy evening: 40 open tickets with 300 lines. Measures the time from a
// tap on a line until its card shows the new stage, and the rebuild after another terminal's batch
// of 50 line changes written in one transaction. Each is compared in the same run with the data
// path alone (the same write, then the same watched ticket query answering without a screen).

#include "core/data/local/demo_data.h"
#include "core/data/local/query.h"
#include "core/data/repositories/kitchen_repository.h"
#include "core/data/repositories/order_repository.h"
#include "core/di/container.h"
#include "core/domain/status_words.h"
#include "core/providers/core_providers.h"
#include "features/kitchen/kitchen_providers.h"
#include "features/kitchen/kitchen_screen.h"
#include "features/kitchen/ticket_card.h"
#include "support/await.h"
#include "support/test_database.h"
#include "support/wait.h"
#include "ui/kit/navigator.h"

#include "bench_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>

using namespace qv;
using qv::test::await;
using qv::test::waitUntil;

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
    QWidget window;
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
        std::shared_ptr<db::AppDatabase> shared(database.db.get(), [](db::AppDatabase*) {});
        container = std::make_unique<Container>(std::vector<ProviderOverride>{databaseProvider.overrideWithValue(shared)});
        window.resize(1280, 800);
        auto* nav = new ui::Navigator(&window);
        nav->setGeometry(window.rect());
        nav->setRoot(new QWidget);
        screen = new KitchenScreen(*container);
        push = std::make_unique<QCoro::Task<QVariant>>(nav->push(screen));
        window.show();
        if (!waitUntil([&] { return lineCountOnScreen() == lineCount; }, 30000)) std::abort();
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
    [[nodiscard]] bool screenSettled() const {
        return waitUntil([&] { return lineCountOnScreen() == lineCount && preparingOnScreen() == 0; }, 10000);
    }
    // Puts lines back as the kitchen received them (outside the measured time).
    void reset(const QStringList& ids) {
        const auto& items = database->orderItems();
        await(database->update(items, items.id.isIn(ids), db::OrderItemsCompanion{.status = lineStatus::enviado}));
    }
    // Another terminal's batch: 50 lines change stage in one transaction, as a sync or the LAN applier writes them.
    void remoteBatch(const QStringList& ids, const QString& status) {
        const auto& items = database->orderItems();
        await(database->transaction([ids, status](db::Tx& tx) {
            const auto& it = tx.db().orderItems();
            for (const QString& id : ids) tx.update(it, it.id.equals(id), db::OrderItemsCompanion{.status = status});
            return 0;
        }));
        (void)items;
    }
};

Kitchen* bench = nullptr;

void BM_TapUntilCardShowsIt(benchmark::State& state) {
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
        if (!waitUntil([&] { return bench->lineCountOnScreen() == lineCount - 1; }, 10000)) {
            state.SkipWithError("no update");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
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
    KitchenRepository repo(*bench->database);
    int seen = 0;
    int lines = 0;
    auto sub = repo.watchTickets().listen(nullptr, [&](const QList<KitchenTicket>& t) {
        ++seen;
        lines = 0;
        for (const auto& k : t) lines += static_cast<int>(k.lines.size());
    });
    if (!waitUntil([&] { return seen > 0; })) return state.SkipWithError("no tickets");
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
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        bench->reset({id});
        if (!waitUntil([&] { return lines == lineCount; }, 10000)) {
            state.SkipWithError("no reset");
            break;
        }
        ++i;
    }
}

void BM_RemoteBatchRebuild(benchmark::State& state) {
    if (!bench->screenSettled()) {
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
        if (!waitUntil([&] { return bench->preparingOnScreen() == want; }, 10000)) {
            state.SkipWithError("no rebuild");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (preparing) offset = (offset + batchSize) % (lineCount - batchSize);
        preparing = !preparing;
    }
    bench->reset(bench->lineIds);
    if (!waitUntil([&] { return bench->preparingOnScreen() == 0; })) state.SkipWithError("not reset");
}

void BM_RemoteBatchDataPathOnly(benchmark::State& state) {
    KitchenRepository repo(*bench->database);
    int preparingSeen = -1;
    auto sub = repo.watchTickets().listen(nullptr, [&](const QList<KitchenTicket>& t) {
        preparingSeen = 0;
        for (const auto& k : t)
            for (const auto& l : k.lines) preparingSeen += l.item.status == lineStatus::enPreparacion ? 1 : 0;
    });
    if (!waitUntil([&] { return preparingSeen >= 0; })) return state.SkipWithError("no tickets");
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
    benchmark::RunSpecifiedBenchmarks();
    delete bench;
    benchmark::Shutdown();
    return 0;
}
