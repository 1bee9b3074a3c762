// The customer menu of a branch with 500 dishes whose pictures come from a local picture server:
// from the server's menu answer (JSON text) to the first full frame of the real menu screen, and switching
// category (the grid rebuilt and drawn again). Baseline in the same run: the same JSON parsed and
// 500 plain label tiles laid out and drawn directly. Goals: first frame under 300 ms, a switch
// under 16 ms.

#include "core/customer/customer_menu.h"
#include "core/providers/customer_providers.h"
#include "features/customer/customer_home_screen.h"
#include "ui/kit/navigator.h"
#include "ui/theme/theme_controller.h"

#include <QApplication>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <benchmark/benchmark.h>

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

void BM_BaselineLabelsToFirstFrame(benchmark::State& state) {
    app();
    for (auto _ : state) {
        const Json j = parseJson(menuAnswer());
        QWidget window;
        window.resize(1100, 820);
        auto* grid = new QGridLayout(&window);
        int i = 0;
        for (const Json& p : j["products"]) {
            auto* label = new QLabel(QString::fromStdString(p["name"].get<std::string>()) + QLatin1Char('\n') +
                                     QString::number(p["price_cents"].get<qint64>() / 100.0, 'f', 2));
            label->setFixedSize(250, 280);
            grid->addWidget(label, i / 4, i % 4);
            ++i;
        }
        window.show();
        drawFrame(window);
    }
}
BENCHMARK(BM_BaselineLabelsToFirstFrame)->Unit(benchmark::kMillisecond);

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

void BM_BaselineSwitchLabels(benchmark::State& state) {
    app();
    QWidget window;
    window.resize(1100, 820);
    auto* grid = new QGridLayout(&window);
    QList<QLabel*> labels;
    for (int i = 0; i < 500; ++i) {
        auto* label = new QLabel(QStringLiteral("Platillo número %1").arg(i));
        label->setFixedSize(250, 280);
        grid->addWidget(label, i / 4, i % 4);
        labels.append(label);
    }
    window.show();
    int category = 1;
    for (auto _ : state) {
        for (int i = 0; i < labels.size(); ++i) labels[i]->setVisible(1 + i % 10 == category);
        category = category % 10 + 1;
        drawFrame(window);
    }
}
BENCHMARK(BM_BaselineSwitchLabels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
