#include "support/wait.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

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
