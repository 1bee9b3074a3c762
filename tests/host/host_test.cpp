#include "main_window.h"
#include "run_host.h"
#include "text_conversion.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

using namespace qv::host;

TEST(HostScale, LogicalToPhysicalPixelsTruncates) {
    struct Case {
        int logical;
        unsigned dpi;
        int physical;
    };
    // 720 at 144 DPI gives 720 x 144 / 96 = 1080. The row of 12.5 is the one that tells truncation
    // from rounding to nearest, which would give 13; 12.25 gives 12 either way.
    const Case cases[] = {
        {10, 96, 10}, {1280, 96, 1280}, {10, 144, 15}, {1280, 144, 1920}, {720, 144, 1080},
        {1280, 120, 1600}, {720, 120, 900}, {10, 120, 12},  // 12.5 truncated
        {7, 168, 12},                                       // 12.25 truncated
    };
    for (const auto& k : cases) EXPECT_EQ(toPhysical(k.logical, k.dpi), k.physical) << k.logical << " at " << k.dpi;
}

TEST(HostArguments, StrictUtf16ToUtf8WithTheCap) {
    // The letters fill all units but one and the sign takes two, so the cut keeps its first half
    // alone. That is invalid UTF-16, and the result is empty.
    const std::u16string pairAtCap = std::u16string(maxArgumentUnits - 1, u'a') + u"\U0001F37D";  // cut between the pair
    // Two units are left and the sign takes exactly two, so the text reaches the cap without being
    // cut.
    const std::u16string pairFits = std::u16string(maxArgumentUnits - 2, u'a') + u"\U0001F37D";
    const std::u16string overCap = std::u16string(maxArgumentUnits + 5, u'b');
    struct Case {
        const char* name;
        std::u16string text;
        std::string utf8;
    };
    // One bad unit empties the whole result; no replacement character is put in and the valid
    // letters around it are not kept. The literals with accents are split because a hex escape
    // reads on through the letters a to f: "\xB1a" would be taken as one number.
    const Case cases[] = {
        {"empty", u"", ""},
        {"plain", u"--demo", "--demo"},
        {"blank inside", u"Mesa 5", "Mesa 5"},
        {"two-byte letters", u"Peña Ñandú", "Pe\xC3\xB1" "a \xC3\x91" "and\xC3\xBA"},
        {"three-byte sign", u"L €", "L \xE2\x82\xAC"},
        {"surrogate pair", u"\U0001F37D", "\xF0\x9F\x8D\xBD"},
        {"unpaired high surrogate", std::u16string(u"a") + char16_t(0xD83C) + u"b", ""},
        {"unpaired low surrogate", std::u16string(u"a") + char16_t(0xDF7D), ""},
        {"pair cut at the cap", pairAtCap, ""},
        {"pair just within the cap", pairFits, std::string(maxArgumentUnits - 2, 'a') + "\xF0\x9F\x8D\xBD"},
        {"longer than the cap", overCap, std::string(maxArgumentUnits, 'b')},
    };
    for (const auto& k : cases) EXPECT_EQ(toUtf8(k.text), k.utf8) << k.name;
}

namespace {

// Shared by reference between the fakes and the lambdas of a test, so the calls of different
// objects stand in one sequence. It has to outlive them, since destructors write to it too.
struct Log {
    std::vector<std::string> calls;
};

class FakePlatform : public HostPlatform {
public:
    FakePlatform(Log& log, bool parentConsole = true, bool debugger = false)
        : _log(log), _parent(parentConsole), _debugger(debugger) {}
    // The comma operator records the call first and then gives the prepared answer.
    bool attachParentConsole() override { return _log.calls.push_back("attach"), _parent; }
    bool debuggerPresent() override { return _log.calls.push_back("debugger?"), _debugger; }
    void openDebugConsole() override { _log.calls.push_back("console"); }
    void initializeCom() override { _log.calls.push_back("com"); }
    void uninitializeCom() override { _log.calls.push_back("uncom"); }
    // Not recorded in the log; the test compares what reaches the window factory instead. One
    // argument has a blank and one an accent, so splitting or converting them again would show.
    std::vector<std::string> commandLineArguments() override { return {"--uno", "dos tres", "Peña"}; }
    unsigned monitorDpi(int x, int y) override {
        _log.calls.push_back("dpi at " + std::to_string(x) + "," + std::to_string(y));
        return dpi;
    }
    // The text carries position and size, so a test checks the numbers after scaling. The answer
    // tells the window whether the platform did the placing.
    bool placeOuterWindow(std::uintptr_t, int x, int y, int w, int h) override {
        _log.calls.push_back("outer " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
                             std::to_string(h));
        return placesWindows;
    }
    void applyTitleBarTheme(std::uintptr_t) override {}
    void onNativeMessage(std::uintptr_t, const void*) override {}

    // A DPI of 0 stands for a platform that leaves scaling to Qt. Tests set both values before the
    // window opens.
    unsigned dpi = 0;
    bool placesWindows = false;

private:
    Log& _log;
    bool _parent;
    bool _debugger;
};

class FakeWindow : public HostWindow {
public:
    FakeWindow(Log& log, bool opens) : _log(log), _opens(opens) {}
    // Recording the destruction lets a test check that the window goes before the engine stops.
    ~FakeWindow() override { _log.calls.push_back("destroy"); }
    bool open(const std::string& title, int x, int y, int w, int h) override {
        _log.calls.push_back("open " + title + " " + std::to_string(x) + "," + std::to_string(y) + " " +
                             std::to_string(w) + "x" + std::to_string(h));
        return _opens;
    }
    void quitWhenClosed(bool quit) override { _log.calls.push_back(quit ? "quit-on-close" : "stay"); }

private:
    Log& _log;
    bool _opens;
};

}  // namespace

// The start-up order and the exit code, for each way it can go.
TEST(RunHost, OrderAndExitCodes) {
    // The window can fail in two ways, by refusing to open or by never being made, and both must
    // end with exit code 1.
    enum class Window { Opens, Refuses, FactoryThrows };
    struct Case {
        const char* name;
        bool parentConsole;
        bool debugger;
        Window window;
        int exitCode;
        std::vector<std::string> calls;
        int loopCode = 0;  // what the message loop ends with
    };
    // The title, position and size that runHost asks for, in the form that FakeWindow::open
    // writes.
    const std::string open = "open Quenvira 10,10 1280x720";
    // The window and then the application object go before COM does.
    const Case cases[] = {
        {"closed by the user", true, false, Window::Opens, 0,
         {"attach", "com", "engine", open, "quit-on-close", "loop", "destroy", "engine stopped", "uncom"}},
        {"under a debugger without a console", false, true, Window::Opens, 0,
         {"attach", "debugger?", "console", "com", "engine", open, "quit-on-close", "loop", "destroy",
          "engine stopped", "uncom"}},
        {"no console at all", false, false, Window::Opens, 0,
         {"attach", "debugger?", "com", "engine", open, "quit-on-close", "loop", "destroy", "engine stopped",
          "uncom"}},
        {"window cannot be created", true, false, Window::Refuses, 1,
         {"attach", "com", "engine", open, "destroy", "engine stopped"}},
        {"window factory throws", true, false, Window::FactoryThrows, 1, {"attach", "com", "engine", "engine stopped"}},
        // A second copy on the same terminal: the application ends the loop with 1.
        {"application ends the loop with its own code", true, false, Window::Opens, 1,
         {"attach", "com", "engine", open, "quit-on-close", "loop", "destroy", "engine stopped", "uncom"}, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Log log;
        FakePlatform platform(log, k.parentConsole, k.debugger);
        std::vector<std::string> arguments;
        const int code = runHost(
            platform,
            [&]() -> Engine {
                log.calls.push_back("engine");
                // The pointer owns nothing: its deleter only writes to the log, at the moment the
                // last reference to the engine goes.
                return std::shared_ptr<void>(&log, [&log](void*) { log.calls.push_back("engine stopped"); });
            },
            [&](const EngineProject& project) -> std::unique_ptr<HostWindow> {
                // Copied before the factory may throw, so the arguments can be compared in that
                // case as well.
                arguments = project.arguments;
                EXPECT_EQ(project.folder, "data");
                if (k.window == Window::FactoryThrows) throw std::runtime_error("no engine");
                return std::make_unique<FakeWindow>(log, k.window == Window::Opens);
            },
            [&] {
                log.calls.push_back("loop");
                return k.loopCode;
            });
        EXPECT_EQ(code, k.exitCode);
        // Compares the full list, so an extra, missing or misplaced call fails the test.
        EXPECT_EQ(log.calls, k.calls);
        EXPECT_EQ(arguments, (std::vector<std::string>{"--uno", "dos tres", "Peña"}));
    }
}

namespace {
// Stands in for the application's root view.
class FakeRoot : public QObject {
    Q_OBJECT
public:
    explicit FakeRoot(QObject* parent = nullptr) : QObject(parent) {}
signals:
    // The body of this signal comes from the host_test.moc included at the end of the file;
    // without that line the test does not link.
    void contentShown();
};
}  // namespace

TEST(HostMainWindow, TitledWithItsIconAndHiddenUntilTheFirstContent) {
    QPointer<FakeRoot> root;
    QWidget* given = nullptr;
    MainWindow window(EngineProject{}, [&](QWidget* w) -> QObject* {
        given = w;
        root = new FakeRoot;
        // The window becomes the root's parent and destroys it, so the test does not delete it.
        root->setParent(w);
        return root;
    });
    ASSERT_TRUE(window.open("Quenvira", windowX, windowY, windowWidth, windowHeight));
    EXPECT_EQ(given, &window);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quenvira"));
    // The icon comes from the resources linked with the program (and with this test).
    ASSERT_FALSE(window.windowIcon().isNull());
    EXPECT_EQ(window.windowIcon().availableSizes().value(0), QSize(256, 256));
    // Opening succeeds without showing anything, which spares the person an empty window while the
    // first content is prepared.
    EXPECT_FALSE(window.isVisible());

    // Sender and receiver live in the same thread, so the signal is handled before emit returns
    // and no wait is needed.
    emit root->contentShown();
    EXPECT_TRUE(window.isVisible());
}

// The outer window in physical pixels, logical x DPI / 96 truncated, from the monitor nearest to
// the origin; where the platform leaves placing to Qt, Qt's own pixels with the frame counted in.
TEST(HostMainWindow, OuterWindowScaledByTheMonitorDpi) {
    struct Case {
        const char* name;
        unsigned dpi;
        bool placesWindows;
        std::vector<std::string> calls;
        QRect qtGeometry;
    };
    const QRect logical(10, 10, 1280, 720);
    // At 144 DPI, 10 becomes 15 and 1280 becomes 1920. An empty rectangle skips the geometry
    // check, because the fake only records the placing and moves nothing. With a DPI of 0 the
    // platform is not asked to place; when it is asked and declines, the window falls back to the
    // logical rectangle.
    const Case cases[] = {
        {"144 DPI", 144, true, {"dpi at 10,10", "outer 15,15 1920x1080"}, {}},
        {"120 DPI", 120, true, {"dpi at 10,10", "outer 12,12 1600x900"}, {}},
        {"96 DPI", 96, true, {"dpi at 10,10", "outer 10,10 1280x720"}, {}},
        {"platform leaves the scale to Qt", 0, false, {"dpi at 10,10"}, logical},
        {"platform cannot place the window", 144, false, {"dpi at 10,10", "outer 15,15 1920x1080"}, logical},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Log log;
        FakePlatform platform(log);
        platform.dpi = k.dpi;
        platform.placesWindows = k.placesWindows;
        MainWindow window(EngineProject{}, [](QWidget* w) -> QObject* { return new FakeRoot(w); }, &platform);
        ASSERT_TRUE(window.open("Quenvira", windowX, windowY, windowWidth, windowHeight));
        EXPECT_EQ(log.calls, k.calls);
        // Offscreen windows have no frame: the outer rectangle is the client one.
        if (!k.qtGeometry.isNull()) EXPECT_EQ(window.frameGeometry(), k.qtGeometry);
    }
}

namespace {
// The dialog as the system's light and dark palettes draw it (the application's theme never loaded).
void screenshots(QMessageBox& box) {
    const QString dir = QStringLiteral(QUENVIRA_BUILD_DIR "/screenshots");
    QDir().mkpath(dir);
    // A copy, so it still holds the original colours after the dialog has been given others.
    const QPalette system = box.palette();
    QPalette dark = system;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Button, QColor(0x3c, 0x3c, 0x3c));
    dark.setColor(QPalette::ButtonText, Qt::white);
    for (const auto& [name, palette] : {std::pair{"light", system}, std::pair{"dark", dark}}) {
        box.setPalette(palette);
        // Draws the dialog into an image directly, so the picture does not depend on a screen.
        box.grab().save(dir + QStringLiteral("/host_start_failure_%1.png").arg(QLatin1String(name)));
    }
    // Puts the palette back, so the dialog is left as it was found.
    box.setPalette(system);
}
}  // namespace

// An application that cannot start is said in a dialog (its detail goes to the error stream)
// and the window refuses to open, so the program ends with 1.
TEST(HostMainWindow, ApplicationThatCannotStartIsSaidAndRefusesToOpen) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<MainWindow>()> make;
    };
    // The first window has no entry given and looks for its application in a folder that does not
    // exist; the second gets an entry that runs but returns no root object. Both must end in the
    // same dialog.
    const Case cases[] = {
        {"library missing", [] { return std::make_unique<MainWindow>(EngineProject{"no-such-folder", {}}); }},
        {"entry gives nothing",
         [] { return std::make_unique<MainWindow>(EngineProject{}, [](QWidget*) -> QObject* { return nullptr; }); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        QString said;
        QTimer closer;
        // The dialog holds up the test until it is closed, but timers still run in its event loop.
        // At each tick this looks for an open message box, keeps its text and accepts it; ticks
        // with no box do nothing.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                said = box->text();
                screenshots(*box);
                box->accept();
            }
        });
        // Started before the window is made, since nothing after the dialog appears would run to
        // start it, and the test would hang.
        closer.start(20);
        auto window = k.make();
        EXPECT_FALSE(window->open("Quenvira", windowX, windowY, windowWidth, windowHeight));
        EXPECT_FALSE(window->isVisible());
        // An empty text here would mean that the opening failed without telling the person.
        EXPECT_EQ(said, QStringLiteral("Quenvira no pudo abrir su aplicación; vuelve a instalarlo o avisa al encargado."));
    }
}

#include "host_test.moc"
