#pragma once

#include "engine_project.h"
#include "host_platform.h"
#include "host_window.h"

#include <functional>
#include <memory>

namespace qv::host {

// The UI engine (the application object): held from before the window is made until after it
// is gone, and released before COM is.
using Engine = std::shared_ptr<void>;
using EngineFactory = std::function<Engine()>;
using WindowFactory = std::function<std::unique_ptr<HostWindow>(const EngineProject&)>;
using MessageLoop = std::function<int()>;

// The main window's place and size in logical pixels.
inline constexpr int windowX = 10;
inline constexpr int windowY = 10;
inline constexpr int windowWidth = 1280;
inline constexpr int windowHeight = 720;

// The host program from start to exit: console, COM, project, engine, window (hidden until the
// first content), message loop, then window and engine gone before COM is uninitialised.
// Returns the loop's code (0 when the window was closed, the application's own code when it ends
// the loop, as a second copy on the same terminal does), or 1 when the window (or the application
// in it) could not be created; COM is left as it is in that case.
int runHost(HostPlatform& platform, const EngineFactory& startEngine, const WindowFactory& makeWindow,
            const MessageLoop& runLoop);

}  // namespace qv::host
