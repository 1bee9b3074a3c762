#pragma once

#include <string>

namespace qv::host {

// The main window as the start-up sequence drives it (Qt-free, so it can be faked).
class HostWindow {
public:
    virtual ~HostWindow() = default;

    // Creates the window (hidden until the application has its first content) at `x`, `y` of
    // `width` x `height` logical pixels; false when it or the application in it cannot start.
    virtual bool open(const std::string& title, int x, int y, int width, int height) = 0;
    // Closing the window then ends the message loop.
    virtual void quitWhenClosed(bool quit) = 0;
};

}  // namespace qv::host
