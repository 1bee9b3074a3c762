#include "main_window.h"
#include "plugin_registry.h"
#include "run_host.h"
#include "text_conversion.h"

#include <QSignalSpy>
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
    const Case cases[] = {
        {10, 96, 10}, {1280, 96, 1280}, {10, 144, 15}, {1280, 144, 1920}, {720, 144, 1080},
        {1280, 120, 1600}, {720, 120, 900}, {10, 120, 12},  // 12.5 truncated
        {7, 168, 12},                                       // 12.25 truncated
    };
    for (const auto& k : cases) EXPECT_EQ(toPhysical(k.logical, k.dpi), k.physical) << k.logical << " at " << k.dpi;
}

TEST(HostArguments, StrictUtf16ToUtf8WithTheCap) {
    const std::u16string pairAtCap = std::u16string(maxArgumentUnits - 1, u'a') + u"\U0001F37D";  // cut between the pair
    const std::u16string pairFits = std::u16string(maxArgumentUnits - 2, u'a') + u"\U0001F37D";
    const std::u16string overCap = std::u16string(maxArgumentUnits + 5, u'b');
    struct Case {
        const char* name;
        std::u16string text;
        std::string utf8;
    };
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

struct Log {
    std::vector<std::string> calls;
};

class FakePlatform : public HostPlatform {
public:
    FakePlatform(Log& log, bool parentConsole, bool debugger) : _log(log), _parent(parentConsole), _debugger(debugger) {}
    bool attachParentConsole() override { return _log.calls.push_back("attach"), _parent; }
    bool debuggerPresent() override { return _log.calls.push_back("debugger?"), _debugger; }
    void openDebugConsole() override { _log.calls.push_back("console"); }
    void initializeCom() override { _log.calls.push_back("com"); }
    void uninitializeCom() override { _log.calls.push_back("uncom"); }
    std::vector<std::string> commandLineArguments() override { return {"--uno", "dos tres", "Peña"}; }
    void applyTitleBarTheme(std::uintptr_t) override {}
    void onNativeMessage(std::uintptr_t, const void*) override {}

private:
    Log& _log;
    bool _parent;
    bool _debugger;
};

class FakeWindow : public HostWindow {
public:
    FakeWindow(Log& log, bool opens) : _log(log), _opens(opens) {}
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
    enum class Window { Opens, Refuses, FactoryThrows };
    struct Case {
        const char* name;
        bool parentConsole;
        bool debugger;
        Window window;
        int exitCode;
        std::vector<std::string> calls;
    };
    const std::string open = "open Quenvira 10,10 1280x720";
    const Case cases[] = {
        {"closed by the user", true, false, Window::Opens, 0,
         {"attach", "com", open, "quit-on-close", "loop", "uncom", "destroy"}},
        {"under a debugger without a console", false, true, Window::Opens, 0,
         {"attach", "debugger?", "console", "com", open, "quit-on-close", "loop", "uncom", "destroy"}},
        {"no console at all", false, false, Window::Opens, 0,
         {"attach", "debugger?", "com", open, "quit-on-close", "loop", "uncom", "destroy"}},
        {"window cannot be created", true, false, Window::Refuses, 1, {"attach", "com", open, "destroy"}},
        {"window factory throws", true, false, Window::FactoryThrows, 1, {"attach", "com"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Log log;
        FakePlatform platform(log, k.parentConsole, k.debugger);
        std::vector<std::string> arguments;
        const int code = runHost(
            platform,
            [&](const EngineProject& project) -> std::unique_ptr<HostWindow> {
                arguments = project.arguments;
                EXPECT_EQ(project.folder, "data");
                if (k.window == Window::FactoryThrows) throw std::runtime_error("no engine");
                return std::make_unique<FakeWindow>(log, k.window == Window::Opens);
            },
            [&] {
                log.calls.push_back("loop");
                return 0;
            });
        EXPECT_EQ(code, k.exitCode);
        EXPECT_EQ(log.calls, k.calls);
        EXPECT_EQ(arguments, (std::vector<std::string>{"--uno", "dos tres", "Peña"}));
    }
}

TEST(HostPlugins, RegisteredInOrderAndOneFailureDoesNotStopTheOthers) {
    std::vector<std::string> ran;
    std::vector<PluginRegistration> plugins;
    for (const auto& p : nativePlugins()) {
        plugins.push_back({p.name, [&ran, name = p.name] {
                               ran.push_back(name);
                               if (name == "geolocation") throw std::runtime_error("sin servicio");
                           }});
    }
    std::ostringstream errors;
    const auto registered = registerPlugins(plugins, errors);
    EXPECT_EQ(ran, (std::vector<std::string>{"desktop_sign_in", "secure_storage", "geolocation", "share", "url_launcher"}));
    EXPECT_EQ(registered, (std::vector<std::string>{"desktop_sign_in", "secure_storage", "share", "url_launcher"}));
    EXPECT_NE(errors.str().find("geolocation"), std::string::npos);
    EXPECT_NE(errors.str().find("sin servicio"), std::string::npos);
}

namespace {
// Stands in for the application's root view.
class FakeRoot : public QObject {
    Q_OBJECT
signals:
    void contentShown();
};
}  // namespace

TEST(HostMainWindow, TitledPlacedAndHiddenUntilTheFirstContent) {
    QPointer<FakeRoot> root;
    QWidget* given = nullptr;
    MainWindow window(EngineProject{}, [&](QWidget* w) -> QObject* {
        given = w;
        root = new FakeRoot;
        root->setParent(w);
        return root;
    });
    ASSERT_TRUE(window.open("Quenvira", windowX, windowY, windowWidth, windowHeight));
    EXPECT_EQ(given, &window);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quenvira"));
    EXPECT_EQ(window.geometry(), QRect(10, 10, 1280, 720));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.registeredPlugins().size(), 5u);

    emit root->contentShown();
    EXPECT_TRUE(window.isVisible());
}

TEST(HostMainWindow, MissingApplicationLibraryRefusesToOpen) {
    MainWindow window(EngineProject{"no-such-folder", {}});
    EXPECT_FALSE(window.open("Quenvira", windowX, windowY, windowWidth, windowHeight));
    EXPECT_FALSE(window.isVisible());
}

#include "host_test.moc"
