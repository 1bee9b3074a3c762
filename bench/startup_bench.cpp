// Time from process start to the first frame of the start screen, against a bare Qt window
// program started the same way (same executable, same environment, offscreen) in the same run.
// The child of each kind paints its first frame and exits at once; the parent times the child.
#include "main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr const char* quenviraChild = "--child-quenvira";
constexpr const char* bareChild = "--child-bare";
constexpr const char* textChild = "--child-text";

// Ends the child at the first paint inside a widget whose class is `target` (the screen itself
// is covered by its children, so a child's paint is the screen's first frame).
class FirstPaint : public QObject {
public:
    explicit FirstPaint(const char* target) : _target(target) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        for (QObject* o = watched; o; o = o->parent()) {
            if (o->inherits(_target)) {
                QCoreApplication::exit(0);
                break;
            }
        }
        return false;
    }

private:
    const char* _target;
};

int runQuenviraChild(int argc, char** argv) {
    QApplication app(argc, argv);
    FirstPaint firstPaint("qv::features::StartScreen");
    app.installEventFilter(&firstPaint);
    // The application library from the program's own data folder, as the program loads it.
    qv::host::MainWindow window(qv::host::EngineProject{"../host/data", {}});
    if (!window.open("Quenvira", 10, 10, 1280, 720)) return 2;
    return QApplication::exec();
}

// An empty window, or one with a line of text in it (which brings up the font system, as any
// program that shows words must).
int runBareChild(int argc, char** argv, bool withText) {
    QApplication app(argc, argv);
    FirstPaint firstPaint("QWidget");
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quenvira"));
    window.setGeometry(10, 10, 1280, 720);
    if (withText) (new QLabel(QStringLiteral("Quenvira"), &window))->move(600, 340);
    app.installEventFilter(&firstPaint);
    window.show();
    return QApplication::exec();
}

QString self;

// `sharedHome`: every start finds the database of the previous one (a terminal started again);
// otherwise each start gets an empty documents folder, as a new terminal.
void startChild(benchmark::State& state, const char* kind, bool sharedHome = false) {
    QTemporaryDir kept;
    for (auto _ : state) {
        QTemporaryDir fresh;
        QTemporaryDir& home = sharedHome ? kept : fresh;
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        child.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        child.start(self, {QString::fromLatin1(kind)});
        if (!child.waitForFinished(60000) || child.exitCode() != 0) {
            state.SkipWithError("the child did not reach its first frame");
            break;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}

void BM_StartQuenvira(benchmark::State& state) { startChild(state, quenviraChild); }
void BM_StartQuenviraAgain(benchmark::State& state) { startChild(state, quenviraChild, true); }
void BM_StartBareWindow(benchmark::State& state) { startChild(state, bareChild); }
void BM_StartBareWindowWithText(benchmark::State& state) { startChild(state, textChild); }

BENCHMARK(BM_StartBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartBareWindowWithText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartQuenvira)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartQuenviraAgain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], quenviraChild) == 0) return runQuenviraChild(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], bareChild) == 0) return runBareChild(argc, argv, false);
    if (argc > 1 && std::strcmp(argv[1], textChild) == 0) return runBareChild(argc, argv, true);
    QCoreApplication app(argc, argv);
    self = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
