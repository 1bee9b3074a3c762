#include "app/app_main.h"

#include "app/resto_app.h"
#include "core/async/detach.h"
#include "core/data/local/demo_data.h"
#include "core/data/local/terminal_lock.h"
#include "core/di/container.h"
#include "core/providers/core_providers.h"
#include "core/util/leak_check.h"
#include "features/orders/print_providers.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace qv::app {

namespace {

const QString alreadyOpen = QStringLiteral("Quenvira ya está abierto en este terminal; sigue en la ventana que ya tienes.");

// A message box only where a person can see one and close it.
bool hasDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// The holder's window, asked for by a later start: forward when it is on screen (before its
// first content it is hidden, and comes up by itself).
void bringForward(QWidget* window) {
    if (!window->isVisible()) return;
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
}

// Stands in for the root view when another copy of the program holds this terminal: it never
// shows anything, and the program ends with 1 as soon as its loop runs.
class NotStarted : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void contentShown();
};

// Ends the program with 1 as soon as its loop runs, having opened nothing.
QObject* endWithoutStarting(QWidget* window) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    return new NotStarted(window);
}

// A second start on the same database file opens nothing: it says so, asks the first copy to
// come forward, and ends.
QObject* declineSecondStart(QWidget* window, const QString& databaseFile) {
    qWarning().noquote() << "Another copy of the program holds" << databaseFile << "-" << alreadyOpen;
    if (hasDisplay()) QMessageBox::information(nullptr, QStringLiteral("Quenvira"), alreadyOpen);
    if (db::TerminalLock::askHolderToComeForward(databaseFile))
        qInfo().noquote() << "The copy that holds the terminal was asked to bring its window forward";
    else
        qWarning().noquote() << "The copy that holds the terminal did not answer the request to bring its window forward";
    return endWithoutStarting(window);
}

// A start that cannot make sure it is the only one on this terminal does not run: it says why
// and ends before the database is opened.
QObject* refuseStart(QWidget* window, const QString& sentence) {
    qWarning().noquote() << sentence;
    if (hasDisplay()) QMessageBox::critical(nullptr, QStringLiteral("Quenvira"), sentence);
    return endWithoutStarting(window);
}

}  // namespace

QObject* appMain(QWidget* window) {
    // Under LeakSanitizer the check runs as the loop ends, while the application still exists.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { checkLeaksBeforeExit(); });

    // One program per terminal: the lock is held, like the container, until the process ends.
    const QString databaseFile = defaultDatabasePaths().filePath();
    if (!databaseFile.isEmpty()) {
        std::unique_ptr<db::TerminalLock> taken;
        try {
            taken = db::TerminalLock::take(databaseFile);
        } catch (const db::TerminalLockUnavailable& e) {
            return refuseStart(window, e.sentence());
        }
        static db::TerminalLock* const terminal = taken.release();
        if (!terminal) return declineSecondStart(window, databaseFile);
        QObject::connect(terminal, &db::TerminalLock::comeForwardAsked, window, [window] { bringForward(window); });
    }

    // Every text is a Spanish literal; Qt's own formats follow US English.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    DemoData::initAssets();

    static Container* container = new Container();  // lives until the process ends
    container->read(settingsProvider);
    // Tickets that the last run committed but did not get to queue (it died, or a setting did
    // not read) are prepared and queued now.
    detach(container->read(ticketPreparerProvider).prepareOwed());

    auto* root = new RestoApp(*container, window);
    if (!window->layout()) {
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    window->layout()->addWidget(root);
    return root;
}

}  // namespace qv::app

QObject* quenvira_app_main(QWidget* window) { return qv::app::appMain(window); }

#include "app_main.moc"
