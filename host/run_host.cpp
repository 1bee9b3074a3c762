#include "run_host.h"

#include <exception>
#include <iostream>

namespace qv::host {

int runHost(HostPlatform& platform, const EngineFactory& startEngine, const WindowFactory& makeWindow,
            const MessageLoop& runLoop) {
    if (!platform.attachParentConsole() && platform.debuggerPresent()) platform.openDebugConsole();
    platform.initializeCom();

    EngineProject project;
    project.arguments = platform.commandLineArguments();

    Engine engine;
    std::unique_ptr<HostWindow> window;
    try {
        engine = startEngine();
        window = makeWindow(project);
        if (!window || !window->open("Quenvira", windowX, windowY, windowWidth, windowHeight)) {
            window.reset();
            engine.reset();
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "Quenvira: " << e.what() << '\n';
        window.reset();
        engine.reset();
        return 1;
    }
    window->quitWhenClosed(true);
    // 0 when the window was closed; the application may end the loop with its own code.
    const int code = runLoop();
    // The engine stops (window first, then the application object) while COM is still up.
    window.reset();
    engine.reset();
    platform.uninitializeCom();
    return code;
}

}  // namespace qv::host
