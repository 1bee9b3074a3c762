// The waiter's screens on a busy day's file (2,000 orders, 20,000 lines), driven offscreen:
//  - a tap on a product tile until the ticket panel shows the new line, against the same add
//    through the repository with a watched list of the order's lines and no screen;
//  - the table map (60 tables) rebuilt after a table changes, against the watched tables query
//    delivering the same change with no screen.
// Prints the median and the 99th percentile of each at the end, then the ratios to the data path.

#include "core/async/detach.h"
#include "core/data/local/app_database.h"
#include "core/data/repositories/order_repository.h"
#include "core/di/container.h"
#include "core/domain/status_words.h"
#include "core/providers/core_providers.h"
#include "core/providers/shell_providers.h"
#include "features/orders/catalog_providers.h"
#include "features/orders/menu_pane.h"
#include "features/orders/order_screen.h"
#include "features/orders/product_tile.h"
#include "features/orders/table_card.h"
#include "features/orders/tables_screen.h"
#include "features/orders/ticket_panel.h"
#include "support/await.h"
#include "ui/kit/navigator.h"
#include "ui/kit/text.h"

#include "bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace qv;
using namespace qv::db;

namespace {

// Four benchmarks share one seeded database and one container, reached through the global day, so
// buildDay has to run before them. Each starts a clock, makes one change, spins until that change
// is visible either on a widget or in a watched query, and hands the time to record. The
// benchmarks come in pairs that make the same change with and without a screen, and main divides
// the screen's percentiles by the other's. They also share the data: orders opened by one stay in
// the file for the next, while the table benchmarks put table 30 back to free when they finish.
constexpr int busyOrders = 2000;
constexpr int linesPerOrder = 10;
constexpr int tableCount = 60;
constexpr int productCount = 40;
// While this stays at or below productCount, no order gets the same product twice: taps 30 to 59
// go to products 31 to 40 and then 1 to 20.
constexpr int tapsPerOrder = 30;  // a fresh order now and then keeps the ticket a realistic length

struct Day {
    QTemporaryDir dir{benchkit::benchDirTemplate("qv-screen-bench")};
    std::shared_ptr<AppDatabase> db;
    std::unique_ptr<Container> container;
};

Day* day = nullptr;
// The keys must match the names in main's pairs letter for letter; a mismatch drops that ratio
// without a message.
std::map<std::string, std::vector<double>> samples;  // milliseconds per named measurement

void buildDay() {
    day = new Day;
    day->db = std::make_shared<AppDatabase>(DatabasePaths{day->dir.path() + "/docs", day->dir.path() + "/tmp"});
    test::await(day->db->transaction([](Tx& tx) {
        const auto& d = tx.db();
        tx.insert(d.categories(), CategoriesCompanion{.id = qint64(1), .name = QString("Platos")});
        tx.insert(d.categories(), CategoriesCompanion{.id = qint64(2), .name = QString("Bebidas"), .sortOrder = qint64(1)});
        // Odd ids land in category 2 and even ids in category 1, 20 products each; prices run from
        // 5125 cents for product 1 to 10000 for product 40.
        for (qint64 p = 1; p <= productCount; ++p)
            tx.insert(d.products(), ProductsCompanion{.id = p,
                                                      .categoryId = qint64(1 + p % 2),
                                                      .kitchenStationId = std::optional<qint64>(1),
                                                      .sku = QString("SKU%1").arg(p),
                                                      .name = QString("Producto %1").arg(p, 2, 10, QLatin1Char('0')),
                                                      .priceCents = 5000 + p * 125,
                                                      .taxRatePercent = 15.0});
        // The ids run from 1 without gaps, which the benchmarks rely on when they ask for table 30
        // or for the last card by number.
        for (qint64 t = 1; t <= tableCount; ++t)
            tx.insert(d.diningTables(), DiningTablesCompanion{.id = t,
                                                              .area = t <= 40 ? QString("Salón") : QString("Terraza"),
                                                              .name = QString("Mesa %1").arg(t)});
        benchkit::insertPaidDay(tx, {.orders = busyOrders,
                                  .linesPerOrder = linesPerOrder,
                                  .tables = tableCount,
                                  .products = productCount,
                                  .secondsApart = 20});
        return 0;
    }));
    // The override makes the screens and the bare repository calls work on the same seeded
    // database.
    day->container = std::make_unique<Container>(std::vector<ProviderOverride>{databaseProvider.overrideWithValue(day->db)});
}

QString openOrder(qint64 table) {
    return test::await(day->container->read(orderRepositoryProvider)
                           .open({.channel = orderChannel::mesa, .tableId = table, .terminalCode = QString("T01")}));
}

// False means the limit ran out before the condition held; callers must turn that into a skipped
// benchmark, not a sample.
[[nodiscard]] bool spinUntil(const std::function<bool()>& done) { return test::waitUntil(done, 10000); }

// Called once per completed iteration, because manual timing takes its time from here. The library
// wants seconds, so 12.5 ms goes in as 0.0125; the copy in samples keeps the single values that
// the percentiles need.
void record(benchmark::State& state, const std::string& name, double ms) {
    state.SetIterationTime(ms / 1000.0);
    samples[name].push_back(ms);
}

void BM_TapToTicket(benchmark::State& state) {
    QWidget window;
    window.resize(1280, 800);
    auto* nav = new ui::Navigator(&window);
    nav->setGeometry(window.rect());
    nav->setRoot(new QWidget);
    window.show();
    OrderScreen* screen = nullptr;
    std::optional<QCoro::Task<QVariant>> pushed;
    int taps = 0;
    for (auto _ : state) {
        // True at taps 0, 30, 60 and so on, so 300 iterations use ten orders.
        if (!screen || taps % tapsPerOrder == 0) {
            // The reported time is the manual one, which starts later at the click; the pause
            // keeps the screen's setup out of the CPU time as well.
            state.PauseTiming();
            if (screen) nav->pop();
            // Division comes before the remainder: at tap 90, 90 / 30 is 3, and the order opens on
            // table 4.
            screen = new OrderScreen(*day->container, openOrder(1 + taps / tapsPerOrder % tableCount), Session{});
            pushed.emplace(nav->push(screen));
            // The taps look tiles up by product number, so all 40 must exist before the first
            // click.
            if (!spinUntil([&] { return screen->menu()->tileCount() == productCount; })) {
                // SkipWithError only marks the run as failed. The break is what keeps a timed-out
                // wait from being recorded, and it still reaches the pop after the loop.
                state.SkipWithError("no menu");
                break;
            }
            state.ResumeTiming();
        }
        // The count and the tile are looked up before the clock starts, so the sample covers just
        // the click and its effects.
        const int before = screen->ticket()->rowCount();
        QWidget* tile = screen->menu()->tile(1 + taps % productCount);
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(tile, Qt::LeftButton);
        if (!spinUntil([&] { return screen->ticket()->rowCount() == before + 1; })) {
            state.SkipWithError("no line");
            break;
        }
        record(state, "tap to ticket (screen)", t.nsecsElapsed() / 1e6);
        ++taps;
    }
    if (screen) nav->pop();
}

// Uses the same order length, tables and product sequence as the tap benchmark, so that the ratio
// compares equal work.
void BM_AddAndWatchLines(benchmark::State& state) {
    auto& repo = day->container->read(orderRepositoryProvider);
    QString orderId;
    Subscription sub;
    int seen = 0;
    int taps = 0;
    for (auto _ : state) {
        if (taps % tapsPerOrder == 0) {
            state.PauseTiming();
            orderId = openOrder(1 + taps / tapsPerOrder % tableCount);
            // Marks that nothing has been delivered yet. For the first order seen would otherwise
            // still be 0, and the wait for the empty list would end before the query had answered.
            seen = -1;
            sub = repo.watchItems(orderId).listen(nullptr, [&](const QList<OrderItem>& lines) { seen = lines.size(); });
            if (!spinUntil([&] { return seen == 0; })) {
                state.SkipWithError("no lines");
                break;
            }
            state.ResumeTiming();
        }
        const int before = seen;
        QElapsedTimer t;
        t.start();
        // Not awaited: the sample ends when the watched list has grown by one, whenever the call
        // itself finishes.
        detach(repo.addItem(orderId, {.productId = 1 + taps % productCount}));
        if (!spinUntil([&] { return seen == before + 1; })) {
            state.SkipWithError("no line");
            break;
        }
        record(state, "add and watch lines (no screen)", t.nsecsElapsed() / 1e6);
        ++taps;
    }
}

// Returns without waiting for the write, so callers have to wait for its effect before they go on.
void changeTable(qint64 table, bool occupied) {
    const auto& t = day->db->diningTables();
    detach(day->db->update(t, t.id.equals(table),
                           DiningTablesCompanion{.status = occupied ? tableStatus::ocupada : tableStatus::libre}));
}

void BM_TableMapRebuild(benchmark::State& state) {
    QWidget window;
    window.resize(1280, 800);
    auto* nav = new ui::Navigator(&window);
    nav->setGeometry(window.rect());
    auto* tables = new TablesScreen(*day->container, Session{});
    nav->setRoot(tables);
    window.show();
    // The card of the last table stands for a complete map.
    if (!spinUntil([&] { return tables->card(tableCount) != nullptr; })) return state.SkipWithError("no map");
    bool occupied = false;
    for (auto _ : state) {
        // Flipping first makes each write a real change. Writing the status the table already has
        // would satisfy the wait at once and record almost nothing, so table 30 must also start
        // out free.
        occupied = !occupied;
        const QString wanted = occupied ? QStringLiteral("Ocupada") : QStringLiteral("Libre");
        QElapsedTimer t;
        t.start();
        changeTable(30, occupied);
        // The card is fetched again at each check, because a rebuild may replace it and leave a
        // kept pointer dangling.
        if (!spinUntil([&] { return tables->card(30)->stateText()->text() == wanted; })) {
            state.SkipWithError("no change");
            break;
        }
        record(state, "table map rebuild, 60 tables (screen)", t.nsecsElapsed() / 1e6);
    }
    // The 200 iterations already end on free, but an early break or an odd count would not, and
    // the next benchmark's first write would then change nothing.
    changeTable(30, false);
    if (!spinUntil([&] { return tables->card(30)->stateText()->text() == "Libre"; })) state.SkipWithError("not back");
}

void BM_TablesQueryOnly(benchmark::State& state) {
    std::optional<QString> status;
    auto sub = day->container->listen(tablesProvider, [&](const AsyncValue<QList<DiningTable>>& v) {
        // Position 29 is table 30 only while the list comes in id order. Without a value the last
        // known status stays.
        if (const auto* list = v.valueOrNull()) status = (*list)[29].status;
    });
    if (!spinUntil([&] { return status.has_value(); })) return state.SkipWithError("no tables");
    bool occupied = false;
    for (auto _ : state) {
        occupied = !occupied;
        const QString wanted = occupied ? tableStatus::ocupada : tableStatus::libre;
        QElapsedTimer t;
        t.start();
        changeTable(30, occupied);
        if (!spinUntil([&] { return status == wanted; })) {
            state.SkipWithError("no change");
            break;
        }
        record(state, "tables query delivers the change (no screen)", t.nsecsElapsed() / 1e6);
    }
    changeTable(30, false);
    if (!spinUntil([&] { return status == tableStatus::libre; })) state.SkipWithError("not back");
}

// Takes a copy to sort and picks the nearest rank: 300 samples give index 150 for the median and
// 296 for p99. The vector must not be empty, since size() - 1 would wrap around; main checks this
// before each call.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t at = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
    return v[at];
}

}  // namespace

// A fixed count stops the library from choosing its own, so the number of samples and orders is
// the same on each full run.
BENCHMARK(BM_TapToTicket)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_AddAndWatchLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_TableMapRebuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_TablesQueryOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A time zone set by the caller wins; tzset then makes the C library take up the value before
    // any data is written.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", "America/Tegucigalpa");
    tzset();
    QApplication app(argc, argv);
    buildDay();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-48s %10s %10s %8s\n", "measurement", "median ms", "p99 ms", "samples");
    for (const auto& [name, v] : samples) {
        if (v.empty()) continue;
        std::printf("%-48s %10.2f %10.2f %8zu\n", name.c_str(), percentile(v, 0.5), percentile(v, 0.99), v.size());
    }
    std::printf("\nbaseline: the same change through the repository, its watched query answering with no screen\n");
    const std::pair<const char*, const char*> pairs[] = {
        {"tap to ticket (screen)", "add and watch lines (no screen)"},
        {"table map rebuild, 60 tables (screen)", "tables query delivers the change (no screen)"}};
    for (const auto& [screen, data] : pairs) {
        // A benchmark left out by a filter has no entry, and the lookup adds an empty one that the
        // check below skips. Adding to a map leaves the reference a valid.
        const auto& a = samples[screen];
        const auto& b = samples[data];
        if (a.empty() || b.empty()) continue;
        // Divides percentile by percentile, not sample by sample: medians of 12 ms and 4 ms print
        // 3.00.
        std::printf("%s: ratio %.2f at the median, %.2f at p99\n", screen, percentile(a, 0.5) / percentile(b, 0.5),
                    percentile(a, 0.99) / percentile(b, 0.99));
    }
    // The container goes first, while the database its providers use is still open.
    day->container->dispose();
    day->db->close();
    benchmark::Shutdown();
    return 0;
}
