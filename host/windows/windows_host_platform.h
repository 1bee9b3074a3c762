#pragma once

#include "../host_platform.h"

namespace qv::host {

// Console, COM, the command line, DPI and the title bar on Windows. Built only for Windows; the
// Linux build checks its syntax with the mingw compiler.
class WindowsHostPlatform : public HostPlatform {
public:
    bool attachParentConsole() override;
    bool debuggerPresent() override;
    void openDebugConsole() override;
    void initializeCom() override;
    void uninitializeCom() override;
    std::vector<std::string> commandLineArguments() override;
    void applyTitleBarTheme(std::uintptr_t nativeWindow) override;
    void onNativeMessage(std::uintptr_t nativeWindow, const void* message) override;

    // The DPI of the monitor nearest to a point given in logical pixels (96 when unknown).
    static unsigned monitorDpi(int x, int y);
    // Strict UTF-16 to UTF-8 with the argument cap; empty on an invalid text.
    static std::string toUtf8(const wchar_t* text);
};

}  // namespace qv::host
