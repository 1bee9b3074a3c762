#include "core/data/local/terminal_lock.h"

#include "support/wait.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv::db;
using qv::test::waitUntil;

// The lock and the window request as two starts on one terminal meet them; two processes and a
// killed holder are in the host program's tests.
TEST(TerminalLock, OneHolderPerDatabaseFileUntilItGoes) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/docs/quenvira.sqlite";
    const QString other = dir.path() + "/otro/quenvira.sqlite";

    auto first = TerminalLock::take(file);
    ASSERT_TRUE(first);
    EXPECT_TRUE(QFileInfo::exists(TerminalLock::lockFileOf(file)));
    EXPECT_FALSE(QFileInfo::exists(file));  // the database itself is not touched
    EXPECT_EQ(TerminalLock::take(file), nullptr);
    auto elsewhere = TerminalLock::take(other);  // another terminal's file on the same machine
    EXPECT_TRUE(elsewhere);

    first.reset();
    auto again = TerminalLock::take(file);
    EXPECT_TRUE(again);
}

TEST(TerminalLock, ALaterStartAsksTheHolderForwardAndNothingElseIsTaken) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/docs/quenvira.sqlite";
    auto holder = TerminalLock::take(file);
    ASSERT_TRUE(holder);
    QSignalSpy asked(holder.get(), &TerminalLock::comeForwardAsked);

    EXPECT_TRUE(TerminalLock::askHolderToComeForward(file));
    ASSERT_TRUE(waitUntil([&] { return asked.count() == 1; }));

    // A peer that sends anything else is closed on without a word, however much it sends.
    for (const QByteArray& junk : {QByteArray("quit\n"), QByteArray("raise\nraise\n"), QByteArray("raisex"),
                                   QByteArray(1 << 20, 'r')}) {
        SCOPED_TRACE(junk.left(16).toStdString());
        QLocalSocket peer;
        peer.connectToServer(TerminalLock::socketNameOf(file));
        ASSERT_TRUE(peer.waitForConnected(2000));
        peer.write(junk);
        ASSERT_TRUE(waitUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 10000));
    }
    EXPECT_EQ(asked.count(), 1);

    // The file of another terminal has no holder to ask.
    EXPECT_FALSE(TerminalLock::askHolderToComeForward(dir.path() + "/otro/quenvira.sqlite"));
}
