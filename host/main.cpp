#include "main_window.h"
#include "run_host.h"

#include <QApplication>

#include <memory>

#ifdef _WIN32
#include "windows/windows_host_platform.h"
#else
#include "posix_host_platform.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A termination request (SIGTERM, SIGINT) closes the main window as its close button would, so
// the program ends through its normal path.
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    (void)!::write(signalPipe[0], &byte, 1);
}

void closeOnTerminationSignal(QWidget& window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte;
        (void)!::read(signalPipe[1], &byte, 1);
        window.close();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    // The command line is read again as UTF-16 by the platform layer.
    qv::host::WindowsHostPlatform platform;
#else
    qv::host::PosixHostPlatform platform(argc, argv);
#endif
    return qv::host::runHost(
        platform,
        // The application object starts after COM and is gone before COM is uninitialised.
        [&argc, argv]() -> qv::host::Engine { return std::make_shared<QApplication>(argc, argv); },
        [&platform](const qv::host::EngineProject& project) {
            auto window = std::make_unique<qv::host::MainWindow>(project, &platform);
#ifndef _WIN32
            closeOnTerminationSignal(*window);
#endif
            return window;
        },
        [] { return QApplication::exec(); });
}
