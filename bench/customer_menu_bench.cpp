// The customer menu of a branch with 500 dishes whose pictures come from a local picture server:
// from the server's menu answer (JSON text) to the first full frame of the real menu screen, and switching
// category (the grid rebuilt and drawn again). Baselines in the same run: the data path alone (the
// answer parsed and mapped to the menu), and the least a screen must do: for the first frame, that
// plus one window's worth of the first category's dishes as plain label tiles, drawn; for a switch,
// one window's worth of the next category's tiles given their texts and drawn. Goals: first frame
// under 300 ms, a switch under 16 ms. Prints the ratios last.

#include "core/customer/customer_menu.h"
#include "core/providers/customer_providers.h"
#include "features/customer/customer_home_screen.h"
#include "ui/kit/navigator.h"
#include "ui/theme/theme_controller.h"

#include "bench_support.h"

#include <QApplication>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <benchmark/benchmark.h>

#include <iostream>

using namespace qv;

namespace {

QApplication* app() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", "America/Tegucigalpa");
    static int argc = 1;
    static char name[] = "customer_menu_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return a;
}

// Serves the application's dish pictures at http://127.0.0.1:<port>/img/<name>.
quint16 pictureServer() {
    static quint16 port = [] {
        auto* server = new QHttpServer;
        server->route("/img/<arg>", [](const QString& name) {
            QFile file(QStringLiteral(":/assets/dishes/") + name);
            file.open(QIODevice::ReadOnly);
            return QHttpServerResponse("image/png", file.readAll());
        });
        return server->listen(QHostAddress::LocalHost, 0);
    }();
    return port;
}

const QByteArray& menuAnswer() {
    static const QByteArray text = [] {
        const std::string base = "http://127.0.0.1:" + std::to_string(pictureServer()) + "/img/";
        Json j = Json::object();
        j["branch"] = {{"name", "Centro"}, {"code", "CEN"}};
        j["categories"] = Json::array();
        for (int c = 1; c <= 10; ++c) j["categories"].push_back({{"id", c}, {"name", "Categoría " + std::to_string(c)}});
        const char* pictures[] = {"ent-01", "ent-02", "pla-01", "pla-02", "pla-03", "beb-01", "beb-02", "beb-03"};
        j["products"] = Json::array();
        for (int p = 1; p <= 500; ++p) {
            j["products"].push_back({{"id", p},
                                     {"category_id", 1 + p % 10},
                                     {"name", "Platillo número " + std::to_string(p)},
                                     {"price_cents", 4500 + p * 10},
                                     {"tax_rate_percent", 15},
                                     {"price_includes_tax", true},
                                     {"description", "Con tajadas, encurtido y la salsa de la casa."},
                                     {"image_url", base + pictures[p % 8] + ".jpg"},
                                     {"available", p % 25 != 0}});
        }
        j["open_now"] = true;
        j["hours_today"] = "07:00 a 21:00";
        return QByteArray::fromStdString(j.dump());
    }();
    return text;
}

QCoro::Task<CustomerMenu> ready(CustomerMenu menu) { co_return menu; }

struct Shown {
    std::unique_ptr<QWidget> window;
    customer::CustomerHomeScreen* home = nullptr;
};

void drawFrame(QWidget& window) {
    QPixmap frame(window.size());
    window.render(&frame);
    benchmark::DoNotOptimize(frame);
}

// The home screen filling `window`, once it shows the menu.
customer::CustomerHomeScreen* openHome(Container& container, QWidget& window) {
    window.resize(1100, 820);
    auto* home = new customer::CustomerHomeScreen(
        container, CustomerConfig{QStringLiteral("http://127.0.0.1:1"), QStringLiteral("CEN"), {}, {}}, &window);
    home->resize(window.size());
    while (home->shown() != customer::CustomerHomeScreen::Shown::Menu) QCoreApplication::processEvents();
    return home;
}

void BM_MenuAnswerToFirstFrame(benchmark::State& state) {
    app();
    for (auto _ : state) {
        const CustomerMenu menu = CustomerMenu::fromJson(parseJson(menuAnswer()));
        Container container({customerMenuProvider.overrideWith([menu](Ref&) { return ready(menu); })});
        QWidget window;
        auto* home = openHome(container, window);
        window.show();
        drawFrame(window);
        state.PauseTiming();
        delete home;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MenuAnswerToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_DataPathOnly(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(CustomerMenu::fromJson(parseJson(menuAnswer())));
}
BENCHMARK(BM_DataPathOnly)->Unit(benchmark::kMillisecond);

// One window of plain tiles, as many as fit 1100 x 820 at the screen's tile size.
constexpr int tileColumns = 4, tileRows = 3;

QList<QLabel*> tileWindow(QWidget& window) {
    window.resize(1100, 820);
    auto* grid = new QGridLayout(&window);
    QList<QLabel*> tiles;
    for (int i = 0; i < tileColumns * tileRows; ++i) {
        auto* label = new QLabel;
        label->setFixedSize(250, 260);
        grid->addWidget(label, i / tileColumns, i % tileColumns);
        tiles.append(label);
    }
    return tiles;
}

// The tiles show the first dishes of `category`.
void fillTiles(const QList<QLabel*>& tiles, const CustomerMenu& menu, qint64 category) {
    int i = 0;
    for (const auto& p : menu.products) {
        if (p.categoryId != category) continue;
        if (i >= tiles.size()) break;
        tiles[i++]->setText(p.name + QLatin1Char('\n') + QString::number(p.priceCents / 100.0, 'f', 2));
    }
    for (; i < tiles.size(); ++i) tiles[i]->clear();
}

void BM_LeastScreenToFirstFrame(benchmark::State& state) {
    app();
    for (auto _ : state) {
        const CustomerMenu menu = CustomerMenu::fromJson(parseJson(menuAnswer()));
        QWidget window;
        fillTiles(tileWindow(window), menu, menu.categories.first().id);
        window.show();
        drawFrame(window);
    }
}
BENCHMARK(BM_LeastScreenToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_SwitchCategory(benchmark::State& state) {
    app();
    const CustomerMenu menu = CustomerMenu::fromJson(parseJson(menuAnswer()));
    Container container({customerMenuProvider.overrideWith([menu](Ref&) { return ready(menu); })});
    QWidget window;
    auto* home = openHome(container, window);
    window.show();
    qint64 category = 1;
    for (auto _ : state) {
        home->selectCategory(category);
        category = category % 10 + 1;
        drawFrame(window);
    }
}
BENCHMARK(BM_SwitchCategory)->Unit(benchmark::kMillisecond);

void BM_LeastScreenSwitch(benchmark::State& state) {
    app();
    const CustomerMenu menu = CustomerMenu::fromJson(parseJson(menuAnswer()));
    QWidget window;
    const QList<QLabel*> tiles = tileWindow(window);
    window.show();
    qint64 category = 1;
    for (auto _ : state) {
        fillTiles(tiles, menu, category);
        category = category % 10 + 1;
        drawFrame(window);
    }
}
BENCHMARK(BM_LeastScreenSwitch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    app();
    benchmark::Initialize(&argc, argv);
    benchkit::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double first = reporter.ms("BM_MenuAnswerToFirstFrame");
    const double data = reporter.ms("BM_DataPathOnly");
    const double leastFirst = reporter.ms("BM_LeastScreenToFirstFrame");
    const double sw = reporter.ms("BM_SwitchCategory");
    const double leastSwitch = reporter.ms("BM_LeastScreenSwitch");
    std::cout << "\nbaselines: the answer parsed and mapped alone; the least screen, one window of plain tiles "
                 "filled and drawn\n";
    if (first > 0 && data > 0 && leastFirst > 0)
        std::cout << "500 dishes to the first frame: " << first << " ms, data path alone " << data
                  << " ms, least screen " << leastFirst << " ms, ratio to the least screen " << first / leastFirst << "\n";
    if (sw > 0 && leastSwitch > 0)
        std::cout << "category switch: " << sw << " ms, least screen " << leastSwitch << " ms, ratio " << sw / leastSwitch
                  << "\n";
    benchmark::Shutdown();
    return 0;
}
