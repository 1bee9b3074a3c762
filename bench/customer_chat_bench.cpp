// The customer chat with 1,000 messages: from the server's answer (JSON text) to the first frame
// of the conversation, through the real chat list, against 1,000 plain labels in a layout drawn
// in the same run. Goal: under 100 ms.

#include "core/customer/chat_message.h"
#include "features/customer/chat_bubble_list.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace qv;

namespace {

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

void BM_BaselineLabels(benchmark::State& state) {
    app();
    for (auto _ : state) {
        const Json j = parseJson(answer());
        QScrollArea scroll;
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        for (const Json& m : j["messages"]) {
            auto* label = new QLabel(QString::fromStdString(m["body"].get<std::string>()));
            label->setWordWrap(true);
            column->addWidget(label);
        }
        scroll.setWidget(content);
        scroll.setWidgetResizable(true);
        scroll.resize(800, 700);
        scroll.show();
        QPixmap frame(scroll.size());
        scroll.render(&frame);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_BaselineLabels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
