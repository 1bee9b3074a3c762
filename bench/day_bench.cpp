// A day of service, step by step, on the real screens of three terminals (cashier, waiter,
// kitchen) offscreen against the server double and printers on 127.0.0.1. Two runs of the same
// day: "direct", where every terminal talks to the server all day, and "hub", where the server is
// down from the second table until the close and the terminals share operations over the
// cashier's LAN hub. Each step is timed; the iteration time is the day's total.
// Baseline in the same run: the direct day, the cheapest way to serve the same day through the same
// screens (no hub between the terminals). The data paths under the screens are measured against raw
// sqlite3 by order_flow_bench, charge_bench and kitchen_bench. Prints the hub day's ratio last.

#include "e2e/day_steps.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

using namespace qv;
using namespace qv::test;
using namespace qv::test::day;

namespace {

struct Step {
    std::string name;
    bool ui;  // a person's taps on a screen, to the screen's answer
};

const std::vector<Step> steps = {
    {"1 setup: wizard and PIN on three terminals", false},
    {"2 open the till with a float", true},
    {"2 table 5: tap the table, order screen ready", true},
    {"2 table 5: burgers with cheese through the options", true},
    {"2 table 5: soda, one tap", true},
    {"2 table 5: send to the kitchen (tickets printed)", true},
    {"2 kitchen receives table 5", false},
    {"2 cook starts and finishes the grill", true},
    {"2 waiter gets the ready notice", false},
    {"3 table 7: tap the table, order screen ready", true},
    {"3 table 7: burger through the options", true},
    {"3 table 7: send to the kitchen (ticket printed)", true},
    {"3 kitchen receives table 7", false},
    {"3 till: tap table 5, checkout ready", true},
    {"3 checkout: tip, cash amount, other payment, reference", true},
    {"3 charge: invoice printed, result shown and closed", true},
    {"4 every terminal pushes and pulls", false},
    {"5 close the till with a blind count", true},
};

// Per mode and step, every sample in ms.
std::map<std::string, std::vector<double>> samples;

void fail(benchmark::State& state, const char* what) { state.SkipWithError(what); }

// openTable gives the order screen as soon as it is on top; the steps after it tap the menu.
bool menuShown(OrderScreen* screen) {
    return screen && waitUntil([&] { return screen->menu()->tileCount() > 0; });
}

void BM_Day(benchmark::State& state) {
    const bool hub = state.range(0) == 1;
    const std::string mode = hub ? "hub" : "direct";
    for (auto _ : state) {
        Branch b;
        std::vector<double> ms;
        QElapsedTimer clock;
        auto lap = [&] {
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
            clock.restart();
        };

        clock.start();
        if (!b.setUp()) return fail(state, "setup");
        lap();

        // Every screen and every wait is checked: on a loaded machine a step may miss its cap, and
        // the day then ends with the step's name instead of touching a screen that is not there.
        auto* till = b.cashier.openModule<CashScreen>(AppModule::caja);
        if (!till) return fail(state, "till screen");
        clock.restart();
        if (!openTill(till, QStringLiteral("1000"))) return fail(state, "till");
        lap();

        auto* map = b.waiter.openModule<TablesScreen>(AppModule::mapaDeMesas);
        if (!map || !waitUntil([&] { return map->card(5) != nullptr; })) return fail(state, "table map");
        clock.restart();
        OrderScreen* order5 = openTable(b.waiter, map, 5);
        if (!menuShown(order5)) return fail(state, "table 5");
        lap();
        if (!addWithOptions(b.waiter, order5, DayServer::burger, true, 2)) return fail(state, "burgers");
        lap();
        if (!addPlain(order5, DayServer::soda)) return fail(state, "soda");
        lap();
        if (!sendToKitchen(order5) || !waitUntil([&] { return b.kitchenPrinter.jobs().size() == 2; }))
            return fail(state, "send 5");
        lap();
        const QString table5 = order5->orderId();

        auto* display = b.kitchen.openModule<KitchenScreen>(AppModule::cocina);
        if (!display) return fail(state, "kitchen screen");
        b.waiter.syncNow();
        clock.restart();
        b.kitchen.syncNow();
        if (!waitUntil([&] { return kitchenCard(display, table5, QStringLiteral("Plancha")) != nullptr; }))
            return fail(state, "kitchen card");
        lap();

        if (!cookStation(b.kitchen, display, table5, QStringLiteral("Plancha"))) return fail(state, "cook");
        lap();

        b.kitchen.syncNow();
        clock.restart();
        b.waiter.syncNow();
        if (!waitUntil([&] { return b.waiter.message().startsWith(QStringLiteral("Listo para llevar")); }))
            return fail(state, "ready notice");
        lap();

        b.cashier.syncNow();
        if (hub) b.server.goDown();
        b.waiter.nav()->pop();
        if (!waitUntil([&] { return b.waiter.top<TablesScreen>() == map; })) return fail(state, "back to the map");
        clock.restart();
        OrderScreen* order7 = openTable(b.waiter, map, 7);
        if (!menuShown(order7)) return fail(state, "table 7");
        lap();
        if (!addWithOptions(b.waiter, order7, DayServer::burger, false)) return fail(state, "table 7 dish");
        lap();
        if (!sendToKitchen(order7) || !waitUntil([&] { return b.kitchenPrinter.jobs().size() == 3; }))
            return fail(state, "table 7 send");
        lap();
        const QString table7 = order7->orderId();

        b.waiter.syncNow();
        b.kitchen.syncNow();
        if (!waitUntil([&] { return kitchenCard(display, table7) != nullptr; })) return fail(state, "kitchen card 7");
        lap();

        CheckoutScreen* checkout = openCheckout(b.cashier, till, table5);
        if (!checkout) return fail(state, "checkout");
        lap();
        if (!splitWithTip(checkout, QStringLiteral("200.00"), QStringLiteral("AUT-551"))) return fail(state, "split");
        lap();
        if (!charge(b.cashier, checkout) || !waitUntil([&] { return b.receiptPrinter.jobs().size() == 1; }))
            return fail(state, "charge");
        lap();

        if (hub) b.server.comeBack();
        b.syncAll();
        b.syncAll();
        lap();

        if (!waitUntil([&] { return b.cashier.top<CashScreen>() == till; })) return fail(state, "back to the till");
        clock.restart();
        ui::Dialog* closed = closeTill(b.cashier, till, QStringLiteral("2"), QStringLiteral("1"));
        if (!closed) return fail(state, "close");
        lap();
        if (!press(closed, QStringLiteral("Entendido"))) return fail(state, "close dialog");
        b.syncAll();

        double total = 0;
        for (std::size_t i = 0; i < ms.size(); ++i) {
            samples[mode + " | " + steps[i].name].push_back(ms[i]);
            total += ms[i];
        }
        samples[mode + " | total"].push_back(total);
        state.SetIterationTime(total / 1000.0);
    }
}

BENCHMARK(BM_Day)->Arg(0)->Arg(1)->ArgName("hub")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", "America/Tegucigalpa");
    tzset();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-64s %10s %10s\n", "step (median of the days)", "ms", "max ms");
    for (const std::string mode : {"direct", "hub"}) {
        double worstUi = 0;
        for (const Step& s : steps) {
            const auto& v = samples[mode + " | " + s.name];
            if (v.empty()) continue;
            const double max = *std::max_element(v.begin(), v.end());
            if (s.ui) worstUi = std::max(worstUi, max);
            std::printf("%-64s %10.1f %10.1f%s\n", (mode + " | " + s.name).c_str(), median(v), max, s.ui ? "  (screen)" : "");
        }
        const auto& total = samples[mode + " | total"];
        if (!total.empty())
            std::printf("%-64s %10.1f   slowest screen step %.1f ms\n\n", (mode + " | total").c_str(), median(total), worstUi);
    }
    const double direct = median(samples["direct | total"]), viaHub = median(samples["hub | total"]);
    std::printf("baseline: the same day with every terminal talking to the server directly (no hub)\n");
    if (direct > 0 && viaHub > 0)
        std::printf("the day over the hub: %.1f ms, direct %.1f ms, ratio %.2f\n", viaHub, direct, viaHub / direct);
    benchmark::Shutdown();
    return 0;
}
