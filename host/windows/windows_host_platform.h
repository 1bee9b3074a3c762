#pragma once

#include "../host_platform.h"

namespace qv::host {

// Console, COM, the command line, DPI, the outer window and the title bar on Windows. Built only for Windows; the
// Linux build checks its syntax with the mingw compiler.
class WindowsHostPlatform : public HostPlatform {
public:
    bool attachParentConsole() override;
    bool debuggerPresent() override;
    void openDebugConsole() override;
    void initializeCom() override;
    void uninitializeCom() override;
    std::vector<std::string> commandLineArguments() override;
    // 96 when the monitor's DPI cannot be read.
    unsigned monitorDpi(int x, int y) override;
    bool placeOuterWindow(std::uintptr_t nativeWindow, int x, int y, int width, int height) override;
    void applyTitleBarTheme(std::uintptr_t nativeWindow) override;
    void onNativeMessage(std::uintptr_t nativeWindow, const void* message) override;
};

}  // namespace qv::host
