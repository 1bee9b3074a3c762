#include "core/data/local/demo_data.h"
#include "core/data/local/terminal_lock.h"
#include "core/data/repositories/cashier_repository.h"
#include "core/data/repositories/order_repository.h"
#include "support/await.h"
#include "support/fake_printer.h"
#include "support/ticket_terminal.h"
#include "support/wait.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qv;

namespace {

// The administrator may open any file, so a file another user owns is out of reach only for an
// ordinary user: run as the administrator, the tests start the program as this one.
constexpr uid_t kOrdinaryUser = 65534;
bool runAsAdministrator() { return ::geteuid() == 0; }

// The built program with `home` as the user's home folder, offscreen and with no secret store;
// with `asOrdinaryUser`, as an ordinary user who owns that folder.
void startProgram(QProcess& program, const QString& home, bool asOrdinaryUser = false) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    program.setProcessEnvironment(env);
    if (asOrdinaryUser && runAsAdministrator()) {
        program.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kOrdinaryUser) != 0 || ::setuid(kOrdinaryUser) != 0) ::_exit(99);
        });
    }
    program.start(QStringLiteral(QUENVIRA_HOST_PROGRAM), {});
}

// Gives `path` and everything in it to the ordinary user the program runs as.
void giveToOrdinaryUser(const QString& path) {
    if (!runAsAdministrator()) return;
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kOrdinaryUser, kOrdinaryUser), 0) << path.toStdString();
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray name = QFile::encodeName(it.next());
        ASSERT_EQ(::lchown(name.constData(), kOrdinaryUser, kOrdinaryUser), 0) << name.toStdString();
    }
}

// A file of the tests' own user (the administrator's, out of the program's reach when it runs as
// the ordinary user) with `mode`.
void writeFile(const QString& path, QFile::Permissions mode, const QByteArray& content = {}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    ASSERT_TRUE(f.setPermissions(mode));
}

// Ends a program that runs, as its window's close button does.
void closeProgram(QProcess& program) {
    if (program.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(15000));
}

// A terminal that owes the ticket of a charge it committed, printed on `printer`; the invoice's
// number.
QString terminalOwingAnInvoice(const QString& documents, quint16 printer) {
    db::AppDatabase db({documents, documents + "/../tmp"});
    db::SettingsStore settings(db);
    test::await(DemoData(db, settings).ensureLoaded());
    auto p = db::PrintersCompanion::insert({.name = "Caja", .purpose = "factura", .connection = "lan"});
    p.address = std::optional<QString>("127.0.0.1");
    p.port = printer;
    test::await(db.insert(db.printers(), p));
    test::await(settings.write("invoice_range", test::invoiceRangeJson(9, 500)));
    const CashierRepository cashier(db, settings);
    const OrderRepository orders(db);
    const QString session = test::await(cashier.openSession(0));
    const QString order = test::await(orders.open({.channel = QString("llevar"), .terminalCode = QString("T01")}));
    test::await(orders.addItem(order, {.productId = 6}));
    const auto lines = test::await(orders.sendToKitchen(order));
    const ChargeResult r = test::await(cashier.charge(order, {lines[0].id}, {{1, lines[0].totalCents, std::nullopt, {}}},
                                                      session, 0, {}, {}, QString("Ana")));
    db.close();
    return *r.invoice.number;
}

// A second start on the same terminal opens nothing, says why and ends with 1, while the first
// goes on.
void expectSecondStartDeclined(const QString& home, QProcess& holder) {
    QProcess second;
    startProgram(second, home);
    ASSERT_TRUE(second.waitForStarted(10000));
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError())
                    .contains(QStringLiteral("Quenvira ya está abierto en este terminal; sigue en la ventana que ya tienes.")));
    EXPECT_EQ(holder.state(), QProcess::Running);
}

}  // namespace

// Two starts on one terminal, as a second double-click on the icon makes them: one program runs.
// The lock goes with its process, so after a kill the next start runs.
TEST(HostProgram, OneProgramPerTerminalAndAStartAfterAKillRuns) {
    QTemporaryDir home;
    const QString database = home.path() + QStringLiteral("/Documents/quenvira.sqlite");
    QProcess first;
    startProgram(first, home.path());
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(qv::test::waitUntil([&] { return QFileInfo::exists(database); }, 30000))
        << first.readAllStandardError().toStdString();

    expectSecondStartDeclined(home.path(), first);

    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(15000));
    EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);

    // The start after the kill runs: it comes to hold the terminal (it answers on the terminal's
    // socket, which the killed one left behind), so another start is declined.
    QProcess third;
    startProgram(third, home.path());
    ASSERT_TRUE(third.waitForStarted(10000));
    ASSERT_TRUE(qv::test::waitUntil([&] { return qv::db::TerminalLock::askHolderToComeForward(database); }, 30000))
        << third.readAllStandardError().toStdString();
    expectSecondStartDeclined(home.path(), third);

    ::kill(static_cast<pid_t>(third.processId()), SIGTERM);
    ASSERT_TRUE(third.waitForFinished(15000));
    EXPECT_EQ(third.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(third.exitCode(), 0) << third.readAllStandardError().toStdString();
}

// The built program, started as a user would with an empty home folder: it opens the local
// database in the documents folder, shows the start screen, and ends with 0 when asked to close.
TEST(HostProgram, StartsOnAnEmptyFolderAndClosesCleanly) {
    QTemporaryDir home;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));  // no secret store: nobody can be signed in
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUENVIRA_HOST_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    // The saved-session read opens the database file in the documents folder.
    const QString database = home.path() + QStringLiteral("/Documents/quenvira.sqlite");
    ASSERT_TRUE(qv::test::waitUntil([&] { return QFileInfo::exists(database); }, 30000))
        << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

// The icon is linked into the executable itself, not left in a library the linker may drop.
TEST(HostProgram, CarriesItsIcon) {
    QFile icon(QStringLiteral(":/host/quenvira.png"));
    ASSERT_TRUE(icon.open(QIODevice::ReadOnly));
    const QByteArray iconBytes = icon.readAll();
    ASSERT_GT(iconBytes.size(), 1000);
    QFile program(QStringLiteral(QUENVIRA_HOST_PROGRAM));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    const QByteArray programBytes = program.readAll();
    EXPECT_GE(programBytes.indexOf(iconBytes), 0);
    EXPECT_GE(programBytes.indexOf("qInitResources_host_resources"), 0);
}

// A start that cannot take the terminal's lock does not run, as a second copy could then run on
// the same file: it says why and ends with 1 before the database is opened. A folder where the
// lock file goes stops every start; a lock file the user may not read, too.
TEST(HostProgram, AStartThatCannotTakeTheLockDoesNotRun) {
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"a folder where the lock file goes", "en el lugar de su archivo de bloqueo hay una carpeta"},
        {"a lock file the user may not read", "este usuario no tiene permiso para abrir su archivo de bloqueo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString documents = home.path() + QStringLiteral("/Documents");
        const QString database = documents + QStringLiteral("/quenvira.sqlite");
        const QString lockFile = db::TerminalLock::lockFileOf(database);
        ASSERT_TRUE(QDir().mkpath(documents));
        giveToOrdinaryUser(home.path());
        if (QString(c.name).startsWith("a folder")) {
            ASSERT_TRUE(QDir().mkpath(lockFile));
        } else {
            writeFile(lockFile, {});
        }

        // Two starts at once: neither runs.
        QProcess starts[2];
        for (QProcess& p : starts) startProgram(p, home.path(), true);
        for (QProcess& p : starts) {
            ASSERT_TRUE(p.waitForFinished(30000));
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p.exitCode(), 1);
            EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError())
                            .contains(QString("No se pudo asegurar que Quenvira corra una sola vez en este terminal: %1.")
                                          .arg(c.reason)));
        }
        EXPECT_FALSE(QFileInfo::exists(database));
    }
}

// A lock file the user may only read (another user's, or marked read-only) locks as well: of two
// starts at once one runs and prints what the terminal owed, once; the other is declined.
TEST(HostProgram, ALockFileTheUserMayOnlyReadStillAllowsOneProgram) {
    QTemporaryDir home;
    test::FakePrinter printer;
    const QString documents = home.path() + QStringLiteral("/Documents");
    const QString database = documents + QStringLiteral("/quenvira.sqlite");
    const QString number = terminalOwingAnInvoice(documents, printer.port());
    giveToOrdinaryUser(home.path());
    writeFile(db::TerminalLock::lockFileOf(database), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);

    QProcess starts[2];
    for (QProcess& p : starts) startProgram(p, home.path(), true);
    // One of them is declined and ends; the other runs on.
    ASSERT_TRUE(qv::test::waitUntil(
        [&] { return starts[0].state() == QProcess::NotRunning || starts[1].state() == QProcess::NotRunning; }, 30000));
    QProcess& declined = starts[0].state() == QProcess::NotRunning ? starts[0] : starts[1];
    QProcess& running = &declined == &starts[0] ? starts[1] : starts[0];
    EXPECT_EQ(declined.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(declined.exitCode(), 1);
    const QString declinedLog = QString::fromUtf8(declined.readAllStandardError());
    EXPECT_TRUE(declinedLog.contains(
        QStringLiteral("Quenvira ya está abierto en este terminal; sigue en la ventana que ya tienes.")))
        << declinedLog.toStdString();
    ASSERT_EQ(running.state(), QProcess::Running) << running.readAllStandardError().toStdString();

    ASSERT_TRUE(qv::test::waitUntil([&] { return printer.jobs().size() == 1; }, 30000))
        << running.readAllStandardError().toStdString();
    // A start while it runs is declined too.
    QProcess third;
    startProgram(third, home.path(), true);
    ASSERT_TRUE(third.waitForFinished(30000));
    EXPECT_EQ(third.exitCode(), 1);
    closeProgram(running);
    EXPECT_EQ(running.exitCode(), 0);
    ASSERT_EQ(printer.jobs().size(), 1);
    EXPECT_TRUE(printer.jobs()[0].contains(number.toLatin1()));
}

// A database file in a folder the user may not write (SQLite could not make its logs there) is
// refused as a read-only file, and left as it is.
TEST(HostProgram, ADatabaseInAFolderTheUserMayNotWriteIsLeftAsItIs) {
    QTemporaryDir home;
    test::FakePrinter printer;
    const QString documents = home.path() + QStringLiteral("/Documents");
    const QString database = documents + QStringLiteral("/quenvira.sqlite");
    terminalOwingAnInvoice(documents, printer.port());
    giveToOrdinaryUser(home.path());
    // The folder stays the administrator's when the tests run as one; otherwise it is marked
    // read-only. The lock file is there, readable.
    ASSERT_EQ(::chown(QFile::encodeName(documents).constData(), ::geteuid(), ::getegid()), 0);
    writeFile(db::TerminalLock::lockFileOf(database), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    if (!runAsAdministrator())
        ASSERT_TRUE(QFile::setPermissions(documents, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    QFile file(database);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    const QStringList entries = QDir(documents).entryList(QDir::Files);

    QProcess program;
    startProgram(program, home.path(), true);
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray log;
    // The start prints what the terminal owed, so it reads the database at once.
    ASSERT_TRUE(qv::test::waitUntil(
        [&] {
            log += program.readAllStandardError();
            return log.contains("is read-only; left as it was");
        },
        30000))
        << log.toStdString();
    closeProgram(program);
    log += program.readAllStandardError();
    EXPECT_FALSE(log.contains("attempt to write a readonly database")) << log.toStdString();
    EXPECT_TRUE(printer.jobs().isEmpty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_EQ(QDir(documents).entryList(QDir::Files), entries);
    if (!runAsAdministrator()) QFile::setPermissions(documents, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
