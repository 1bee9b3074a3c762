#include "main_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QIcon>

#include <iostream>
#include <sstream>

namespace qv::host {

namespace {
constexpr const char* entryName = "quenvira_app_main";
}

MainWindow::MainWindow(EngineProject project, HostPlatform* platform, std::vector<PluginRegistration> plugins)
    : _project(std::move(project)), _platform(platform), _plugins(std::move(plugins)) {}

MainWindow::MainWindow(EngineProject project, Entry entry, std::vector<PluginRegistration> plugins)
    : _project(std::move(project)), _entry(std::move(entry)), _plugins(std::move(plugins)) {}

MainWindow::~MainWindow() = default;

QString MainWindow::libraryPath(const EngineProject& project) {
    const QDir folder(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QString::fromStdString(project.folder));
#ifdef Q_OS_WIN
    return folder.filePath(QStringLiteral("app.dll"));
#else
    return folder.filePath(QStringLiteral("libapp.so"));
#endif
}

bool MainWindow::open(const std::string& title, int x, int y, int width, int height) {
    setWindowTitle(QString::fromStdString(title));
    setWindowIcon(QIcon(QStringLiteral(":/host/quenvira.png")));
    // Qt places and sizes in logical pixels and scales them by the monitor's DPI itself.
    setGeometry(x, y, width, height);
    if (_platform) _platform->applyTitleBarTheme(static_cast<std::uintptr_t>(winId()));
    return startApplication();
}

void MainWindow::quitWhenClosed(bool quit) { setAttribute(Qt::WA_QuitOnClose, quit); }

bool MainWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (_platform) _platform->onNativeMessage(static_cast<std::uintptr_t>(winId()), message);
    return QWidget::nativeEvent(eventType, message, result);
}

bool MainWindow::startApplication() {
    if (!_entry) {
        _library.setFileName(libraryPath(_project));
        using RawEntry = QObject* (*)(QWidget*);
        auto raw = reinterpret_cast<RawEntry>(_library.resolve(entryName));
        if (!raw) {
            std::cerr << "Quenvira: no se pudo cargar la aplicación (" << _library.errorString().toStdString() << ").\n";
            return false;
        }
        _entry = raw;
    }
    std::ostringstream errors;
    _registered = registerPlugins(_plugins, errors);
    std::cerr << errors.str();

    QObject* root = _entry(this);
    if (!root) {
        std::cerr << "Quenvira: la aplicación no arrancó.\n";
        return false;
    }
    // Hidden until the application has drawn its first content, so the window never flashes empty.
    connect(root, SIGNAL(contentShown()), this, SLOT(show()));
    return true;
}

}  // namespace qv::host
