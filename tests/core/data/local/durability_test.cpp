/*
 * Runs this test program a second time as a child process that commits transactions without end,
 * kills it, and checks what is left in the database. Five rounds reuse one folder, so each child
 * goes on from a file whose last writer was killed. The child's printed lines are the only word
 * the parent has on which commits were finished. After the last round the file is checked first
 * through plain SQLite and then through AppDatabase.
 */
#include "core/data/local/app_database.h"
#include "support/await.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <iostream>

using namespace qv::db;
using qv::test::await;

namespace {

// Serves as both switch and argument: when set, the process is the child, and the value is the
// folder to write in.
const char* const childFolderVariable = "QV_DURABILITY_CHILD_DIR";

// The order the child writes beside this row uses the same number: op(3) has the id "op3" and
// points at order "o3".
OutboxOpsCompanion op(int n) {
    return OutboxOpsCompanion::insert({.opId = QStringLiteral("op%1").arg(n),
                                       .type = QStringLiteral("order.open"),
                                       .aggregateId = QStringLiteral("o%1").arg(n),
                                       .payload = QStringLiteral("{}"),
                                       .createdAt = QDateTime::currentDateTime()});
}

}  // namespace

// Run only as the child of the test below: writes transactions until it is killed, telling the
// parent after each one that it was committed.
TEST(Durability, WriterChild) {
    const QString folder = qEnvironmentVariable(childFolderVariable);
    if (folder.isEmpty()) GTEST_SKIP() << "runs only as the child of the kill test";
    AppDatabase db({folder + "/docs", folder + "/tmp"});
    // Numbers go on from the rounds before.
    for (int n = int(await(db.count(db.outboxOps()))) + 1;; ++n) {
        // Both rows go into one transaction, which is what lets the parent compare the two row
        // counts at the end.
        await(db.transaction([n](Tx& tx) {
            tx.insert(tx.db().outboxOps(), op(n));
            tx.insert(tx.db().orders(), OrdersCompanion::insert({.id = QStringLiteral("o%1").arg(n),
                                                                 .number = QStringLiteral("C1-%1").arg(n),
                                                                 .channel = QStringLiteral("mesa"),
                                                                 .openedAt = QDateTime::currentDateTime()}));
            return 0;
        }));
        // Printed only once the await has returned, and flushed by std::endl. A line left in the
        // buffer would be lost with the killed process.
        std::cout << "committed " << n << std::endl;
    }
}

// A terminal killed in the middle of its writes loses no transaction it had committed, and its
// file stays whole.
TEST(Durability, KilledWriterLosesNoCommittedTransaction) {
    if (!qEnvironmentVariableIsEmpty(childFolderVariable)) GTEST_SKIP();
    QTemporaryDir dir;
    int acknowledged = 0;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(childFolderVariable, dir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=Durability.WriterChild"});
        ASSERT_TRUE(child.waitForStarted());
        // Kill it at a different point each round, after some commits of its own.
        const int target = acknowledged + 5 + round * 7;
        QByteArray output;
        // Reads the whole output afresh on each call. A line cut off halfway does no harm:
        // "committed 1" from "committed 12" gives a smaller number, never a larger one.
        auto lastCommitted = [&output] {
            int last = 0;
            for (const QByteArray& line : output.split('\n'))
                if (line.startsWith("committed ")) last = std::max(last, line.mid(10).toInt());
            return last;
        };
        ASSERT_TRUE(qv::test::waitUntil(
            [&] {
                output += child.readAllStandardOutput();
                return lastCommitted() >= target;
            },
            60000));
        child.kill();
        ASSERT_TRUE(child.waitForFinished());
        // The pipe can still hold lines written between the last poll and the kill; those commits
        // were announced too and must be found later.
        output += child.readAllStandardOutput();
        acknowledged = std::max(acknowledged, lastCommitted());
    }

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() + "/docs/quenvira.sqlite").toUtf8().constData(), &raw), SQLITE_OK);
    // Gives the first column of the first row, or an empty string when the statement fails or has
    // no row, which cannot pass for "ok".
    auto single = [raw](const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(raw, sql, -1, &s, nullptr);
        QString out;
        if (sqlite3_step(s) == SQLITE_ROW) out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return out;
    };
    EXPECT_EQ(single("PRAGMA integrity_check"), "ok");
    sqlite3_close(raw);

    AppDatabase db({dir.path() + "/docs", dir.path() + "/tmp"});
    const auto ops = await(db.get(select(db.outboxOps())));
    QSet<QString> ids;
    for (const auto& o : ops) ids.insert(o.opId);
    // More rows than announced are allowed, as the kill can fall between a commit and its printed
    // line.
    EXPECT_GE(ids.size(), acknowledged);
    for (int n = 1; n <= acknowledged; ++n) EXPECT_TRUE(ids.contains(QStringLiteral("op%1").arg(n))) << n;
    // A difference here would mean that a transaction was stored by half.
    EXPECT_EQ(await(db.count(db.orders())), ops.size());
}
