#pragma once

#include "host_platform.h"

namespace qv::host {

// Here a program has its terminal's streams already, and there is no COM.
class PosixHostPlatform : public HostPlatform {
public:
    PosixHostPlatform(int argc, char** argv);

    bool attachParentConsole() override { return true; }
    bool debuggerPresent() override { return false; }
    void openDebugConsole() override {}
    void initializeCom() override {}
    void uninitializeCom() override {}
    std::vector<std::string> commandLineArguments() override { return _arguments; }
    // Qt's scale factor and the window manager decide.
    unsigned monitorDpi(int, int) override { return 0; }
    bool placeOuterWindow(std::uintptr_t, int, int, int, int) override { return false; }
    // The desktop's window manager draws the title bar in its own theme.
    void applyTitleBarTheme(std::uintptr_t) override {}
    void onNativeMessage(std::uintptr_t, const void*) override {}

private:
    std::vector<std::string> _arguments;
};

}  // namespace qv::host
