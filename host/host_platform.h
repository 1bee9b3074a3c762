#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::host {

// What the host program needs of the operating system, with no Qt types, so the start-up order
// can be run against a fake. Windows: console, COM, the command line as UTF-8, the monitor's DPI,
// the outer window and the title bar; POSIX: the arguments as given, the rest left to Qt.
class HostPlatform {
public:
    virtual ~HostPlatform() = default;

    // Attaches to the parent process's console; false when there is none.
    virtual bool attachParentConsole() = 0;
    virtual bool debuggerPresent() = 0;
    // Creates a console for a program started under a debugger.
    virtual void openDebugConsole() = 0;
    virtual void initializeCom() = 0;
    virtual void uninitializeCom() = 0;
    // The program's arguments without the program path, in UTF-8.
    virtual std::vector<std::string> commandLineArguments() = 0;

    // The DPI of the monitor nearest to a point given in logical pixels; 0 when the platform
    // leaves the scale to the toolkit.
    virtual unsigned monitorDpi(int x, int y) = 0;
    // Moves and sizes a top-level window's outer frame to a rectangle in physical pixels; false
    // when the platform leaves placing to the toolkit.
    virtual bool placeOuterWindow(std::uintptr_t nativeWindow, int x, int y, int width, int height) = 0;

    // Makes a top-level window's title bar follow the user's light or dark app theme.
    virtual void applyTitleBarTheme(std::uintptr_t nativeWindow) = 0;
    // Offered every native message of the main window (a theme change re-applies the title bar).
    virtual void onNativeMessage(std::uintptr_t nativeWindow, const void* message) = 0;
};

}  // namespace qv::host
