#pragma once

#include "engine_project.h"
#include "host_platform.h"
#include "host_window.h"

#include <QLibrary>
#include <QWidget>

#include <functional>

namespace qv::host {

// The program's top-level window. Opening it loads the application library from the project
// folder beside the executable and starts the application in the window; the window is shown
// only once the application has its first content.
class MainWindow : public QWidget, public HostWindow {
    Q_OBJECT
public:
    // The application's entry: it fills the window and returns the object whose contentShown()
    // signal tells when there is something to show.
    using Entry = std::function<QObject*(QWidget*)>;

    // Loads "app" from the project folder (relative to the executable's folder).
    explicit MainWindow(EngineProject project, HostPlatform* platform = nullptr);
    // Starts `entry` in place of the library (tests).
    MainWindow(EngineProject project, Entry entry, HostPlatform* platform = nullptr);
    ~MainWindow() override;

    bool open(const std::string& title, int x, int y, int width, int height) override;
    void quitWhenClosed(bool quit) override;

    const EngineProject& project() const { return _project; }

    // The library's path: <executable folder>/<project folder>/libapp.so (app.dll on Windows).
    static QString libraryPath(const EngineProject& project);

protected:
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void place(int x, int y, int width, int height);
    bool startApplication();
    void sayStartFailure();

    EngineProject _project;
    HostPlatform* _platform = nullptr;
    Entry _entry;
    QLibrary _library;
};

}  // namespace qv::host
