#include "core/data/local/terminal_lock.h"

#include "support/wait.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

using namespace qv::db;
using qv::test::waitUntil;

namespace {

// A later start's request, made from another thread as from another process: the holder answers
// on this thread's event loop, which runs meanwhile.
bool askFromAnotherThread(const QString& file) {
    std::future<bool> asked = std::async(std::launch::async, [file] { return TerminalLock::askHolderToComeForward(file); });
    const bool ended = waitUntil([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000);
    EXPECT_TRUE(ended);
    return ended && asked.get();
}

}  // namespace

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

    EXPECT_TRUE(askFromAnotherThread(file));
    EXPECT_EQ(asked.count(), 1);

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

// The request counts as made only once the holder answered it: a holder that has all the idle
// connections it takes turns a new one away unread, and the asker says it was not answered.
TEST(TerminalLock, ARequestTheHolderTurnedAwayIsNotReportedAsMade) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/docs/quenvira.sqlite";
    auto holder = TerminalLock::take(file);
    ASSERT_TRUE(holder);
    QSignalSpy asked(holder.get(), &TerminalLock::comeForwardAsked);
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 8; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(TerminalLock::socketNameOf(file));
        ASSERT_TRUE(idle.back()->waitForConnected(2000));
    }
    // The holder took them all in: a peer sent after them has gone through the same queue.
    QLocalSocket probe;
    probe.connectToServer(TerminalLock::socketNameOf(file));
    ASSERT_TRUE(probe.waitForConnected(2000));
    ASSERT_TRUE(waitUntil([&] { return probe.state() == QLocalSocket::UnconnectedState; }, 10000));

    EXPECT_FALSE(askFromAnotherThread(file));
    EXPECT_EQ(asked.count(), 0);

    idle.front()->disconnectFromServer();
    idle.erase(idle.begin());
    ASSERT_TRUE(waitUntil([&] { return askFromAnotherThread(file); }, 30000));
    EXPECT_EQ(asked.count(), 1);
}

// A start that cannot take the lock at all does not run: with a folder where the lock file goes,
// the lock is refused with the reason, and the database file is not made.
TEST(TerminalLock, ALockFileThatCannotBeOpenedStopsTheStart) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/docs/quenvira.sqlite";
    ASSERT_TRUE(QDir().mkpath(TerminalLock::lockFileOf(file)));
    for (int start = 0; start < 2; ++start) {
        try {
            TerminalLock::take(file);
            ADD_FAILURE() << "the lock was taken";
        } catch (const TerminalLockUnavailable& e) {
            EXPECT_EQ(e.sentence(), "No se pudo asegurar que Quenvira corra una sola vez en este terminal: en el lugar "
                                    "de su archivo de bloqueo hay una carpeta.");
        }
    }
    EXPECT_FALSE(QFileInfo::exists(file));
}
