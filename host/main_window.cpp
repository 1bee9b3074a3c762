#include "main_window.h"

#include "text_conversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QWindow>

#include <cmath>
#include <iostream>

namespace qv::host {

namespace {
constexpr const char* entryName = "quenvira_app_main";
}

MainWindow::MainWindow(EngineProject project, HostPlatform* platform)
    : _project(std::move(project)), _platform(platform) {}

MainWindow::MainWindow(EngineProject project, Entry entry, HostPlatform* platform)
    : _project(std::move(project)), _platform(platform), _entry(std::move(entry)) {}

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
    place(x, y, width, height);
    if (_platform) _platform->applyTitleBarTheme(static_cast<std::uintptr_t>(winId()));
    return startApplication();
}

void MainWindow::place(int x, int y, int width, int height) {
    // Qt's own placement first, so it counts the window as placed and sized by the program.
    move(x, y);
    resize(width, height);
    const auto native = static_cast<std::uintptr_t>(winId());  // the hidden native window

    // The outer window, title bar and borders included, in the monitor's physical pixels.
    unsigned dpi = _platform ? _platform->monitorDpi(x, y) : 0;
    const bool platformDpi = dpi != 0;
    if (!platformDpi) dpi = static_cast<unsigned>(std::lround(devicePixelRatioF() * 96.0));
    const int outerX = toPhysical(x, dpi);
    const int outerY = toPhysical(y, dpi);
    const int outerWidth = toPhysical(width, dpi);
    const int outerHeight = toPhysical(height, dpi);
    if (platformDpi && _platform->placeOuterWindow(native, outerX, outerY, outerWidth, outerHeight)) return;

    // Left to Qt: back to its device-independent pixels, the frame taken off the client area.
    const qreal ratio = dpi / 96.0;
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    move(static_cast<int>(outerX / ratio), static_cast<int>(outerY / ratio));
    resize(static_cast<int>(outerWidth / ratio) - frame.left() - frame.right(),
           static_cast<int>(outerHeight / ratio) - frame.top() - frame.bottom());
}

void MainWindow::quitWhenClosed(bool quit) { setAttribute(Qt::WA_QuitOnClose, quit); }

bool MainWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (_platform) _platform->onNativeMessage(static_cast<std::uintptr_t>(winId()), message);
    return QWidget::nativeEvent(eventType, message, result);
}

void MainWindow::sayStartFailure() {
    // Started from the desktop there is no console: the person is told, the detail is on stderr.
    QMessageBox::critical(nullptr, QStringLiteral("Quenvira"),
                          QStringLiteral("Quenvira no pudo abrir su aplicación; vuelve a instalarlo o avisa al encargado."));
}

bool MainWindow::startApplication() {
    if (!_entry) {
        _library.setFileName(libraryPath(_project));
        using RawEntry = QObject* (*)(QWidget*);
        auto raw = reinterpret_cast<RawEntry>(_library.resolve(entryName));
        if (!raw) {
            std::cerr << "Quenvira: no se pudo cargar la aplicación (" << _library.errorString().toStdString() << ").\n";
            sayStartFailure();
            return false;
        }
        _entry = raw;
    }
    QObject* root = _entry(this);
    if (!root) {
        std::cerr << "Quenvira: la aplicación no arrancó.\n";
        sayStartFailure();
        return false;
    }
    // Hidden until the application has drawn its first content, so the window never flashes empty.
    connect(root, SIGNAL(contentShown()), this, SLOT(show()));
    return true;
}

}  // namespace qv::host
