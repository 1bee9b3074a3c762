#include "run_host.h"

#include <exception>
#include <iostream>

namespace qv::host {

int runHost(HostPlatform& platform, const WindowFactory& makeWindow, const MessageLoop& runLoop) {
    if (!platform.attachParentConsole() && platform.debuggerPresent()) platform.openDebugConsole();
    platform.initializeCom();

    EngineProject project;
    project.arguments = platform.commandLineArguments();

    std::unique_ptr<HostWindow> window;
    try {
        window = makeWindow(project);
        if (!window || !window->open("Quenvira", windowX, windowY, windowWidth, windowHeight)) {
            window.reset();
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "Quenvira: " << e.what() << '\n';
        return 1;
    }
    window->quitWhenClosed(true);
    runLoop();
    platform.uninitializeCom();
    window.reset();
    return 0;
}

}  // namespace qv::host
