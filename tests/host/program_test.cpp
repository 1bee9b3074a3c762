#include "core/data/local/terminal_lock.h"
#include "support/wait.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// The built program with `home` as the user's home folder, offscreen and with no secret store.
void startProgram(QProcess& program, const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUENVIRA_HOST_PROGRAM), {});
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
