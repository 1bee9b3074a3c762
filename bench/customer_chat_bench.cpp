// The customer chat with 1,000 messages: from the server's answer (JSON text) to the first frame
// of the conversation, through the real chat list. Baselines in the same run: the data path alone
// (the answer parsed and mapped to messages) and the least a screen must do (that, plus one
// window's worth of the latest messages as plain wrapped labels, drawn). Goal: under 100 ms.
// Prints the ratios last.

#include "core/customer/chat_message.h"
#include "features/customer/chat_bubble_list.h"

#include "bench_support.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <iostream>

using namespace qv;

namespace {

// Three benchmarks start from one JSON answer that `answer` builds once and keeps.
// BM_ChatAnswerToFrame parses it, maps it and draws it through ChatBubbleList; the two baselines
// get their messages from `mapped`, and BM_LeastScreen then draws its own labels. Widgets need a
// QApplication, so `app` makes a single one, never deleted, and picks the offscreen platform
// unless one is set; main calls it before any benchmark. Both drawing benchmarks use an 800 by 700
// window, which must stay equal for the ratio to mean anything.
QApplication* app() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "customer_chat_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return a;
}

const QByteArray& answer() {
    static const QByteArray text = [] {
        Json list = Json::array();
        for (int i = 0; i < 1000; ++i) {
            // Every third message, from 0 on, is the restaurant's: 334 of the 1,000, against 666
            // from the customer.
            list.push_back(Json{{"from", i % 3 == 0 ? "restaurante" : "cliente"},
                                {"body", "Mensaje número " + std::to_string(i) + ": ¿a qué hora sale mi pedido a domicilio?"},
                                {"at", "2026-12-17T10:00:00Z"}});
        }
        return QByteArray::fromStdString(Json{{"messages", list}}.dump());
    }();
    return text;
}

void BM_ChatAnswerToFrame(benchmark::State& state) {
    app();
    for (auto _ : state) {
        const Json j = parseJson(answer());
        QList<ChatMessage> messages;
        for (const Json& m : json::requireArray(j, "messages")) messages.append(ChatMessage::fromJson(m));
        // A new list in every iteration, so no layout is carried over. render paints straight into
        // the pixmap, without waiting for the event loop to deliver a paint event.
        customer::ChatBubbleList list;
        list.resize(800, 700);
        list.setMessages(messages);
        list.show();
        QPixmap frame(list.size());
        list.render(&frame);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_ChatAnswerToFrame)->Unit(benchmark::kMillisecond);

QList<ChatMessage> mapped(const QByteArray& text) {
    const Json j = parseJson(text);
    QList<ChatMessage> messages;
    for (const Json& m : json::requireArray(j, "messages")) messages.append(ChatMessage::fromJson(m));
    return messages;
}

void BM_DataPathOnly(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(mapped(answer()));
}
BENCHMARK(BM_DataPathOnly)->Unit(benchmark::kMillisecond);

void BM_LeastScreen(benchmark::State& state) {
    app();
    constexpr int width = 800, height = 700;
    for (auto _ : state) {
        const QList<ChatMessage> messages = mapped(answer());
        QWidget window;
        window.resize(width, height);
        auto* column = new QVBoxLayout(&window);
        column->addStretch(1);
        int used = 0;
        // Goes from the newest message back, inserting each label at index 1, under the stretch
        // and above the newer ones: after 999 and 998 the column reads stretch, 998, 999. The
        // label that crosses 700 is still added, so the window is full. The layout hands the
        // labels to `window`, which deletes them.
        for (qsizetype i = messages.size() - 1; i >= 0 && used < height; --i) {
            auto* label = new QLabel(messages[i].body);
            label->setWordWrap(true);
            column->insertWidget(1, label);
            used += label->heightForWidth(width) + column->spacing();
        }
        window.show();
        QPixmap frame(window.size());
        window.render(&frame);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_LeastScreen)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    app();
    benchmark::Initialize(&argc, argv);
    benchkit::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.ms("BM_ChatAnswerToFrame");
    const double data = reporter.ms("BM_DataPathOnly");
    const double least = reporter.ms("BM_LeastScreen");
    std::cout << "\nbaselines: the answer parsed and mapped alone; that plus one window of the latest messages as "
                 "plain labels, drawn\n";
    // ms gives 0 for a benchmark that a filter left out, so the comparison needs all three.
    if (ours > 0 && data > 0 && least > 0)
        std::cout << "1,000 messages to the first frame: " << ours << " ms, data path alone " << data
                  << " ms, least screen " << least << " ms, ratio to the least screen " << ours / least << "\n";
    benchmark::Shutdown();
    return 0;
}
