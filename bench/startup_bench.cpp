// Time from process start to the first frame of the start screen, against the least a Qt Widgets
// program must do: `minimal_window`, a separate program linked to Qt Widgets alone that shows one
// window with one label, started the same way (same environment, offscreen) in the same run. Each
// child paints its first frame and exits at once; the parent times the child. Prints the ratio last.
#include "main_window.h"

#include "bench_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>

namespace {

constexpr const char* quenviraChild = "--child-quenvira";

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

QString self;
QString minimal;

// `sharedHome`: every start finds the database of the previous one (a terminal started again);
// otherwise each start gets an empty documents folder, as a new terminal.
void startChild(benchmark::State& state, const QString& program, const QStringList& args, bool sharedHome = false) {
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
        child.start(program, args);
        if (!child.waitForFinished(60000) || child.exitCode() != 0) {
            state.SkipWithError("the child did not reach its first frame");
            break;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}

void BM_StartQuenvira(benchmark::State& state) { startChild(state, self, {QString::fromLatin1(quenviraChild)}); }
void BM_StartQuenviraAgain(benchmark::State& state) {
    startChild(state, self, {QString::fromLatin1(quenviraChild)}, true);
}
void BM_StartMinimalWindow(benchmark::State& state) { startChild(state, minimal, {}); }

BENCHMARK(BM_StartMinimalWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartQuenvira)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartQuenviraAgain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], quenviraChild) == 0) return runQuenviraChild(argc, argv);
    QCoreApplication app(argc, argv);
    self = QCoreApplication::applicationFilePath();
    minimal = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("minimal_window"));
    benchmark::Initialize(&argc, argv);
    qv::benchkit::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double base = reporter.ms("BM_StartMinimalWindow/iterations:10/manual_time");
    const double first = reporter.ms("BM_StartQuenvira/iterations:10/manual_time");
    const double again = reporter.ms("BM_StartQuenviraAgain/iterations:10/manual_time");
    std::cout << "\nbaseline: minimal_window, a program of its own showing one window with one label\n";
    if (base > 0 && first > 0)
        std::cout << "start to first frame, new terminal: " << first << " ms, baseline " << base << " ms, ratio "
                  << first / base << "\n";
    if (base > 0 && again > 0)
        std::cout << "start to first frame, started again: " << again << " ms, baseline " << base << " ms, ratio "
                  << again / base << "\n";
    benchmark::Shutdown();
    return 0;
}
