#include "core/data/local/query.h"
#include "core/data/local/settings_keys.h"

#include "support/lan_terminal.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

namespace qv {
namespace {

using namespace qv::db;
using test::await;

const char* const folderVariable = "QV_LAN_CHILD_DIR";
const char* const hubVariable = "QV_LAN_CHILD_HUB";
const QString movedKey = QStringLiteral("test_moved");

}  // namespace

// Run only as the child of the test below: a waiter's terminal over a file that outlives it,
// exchanging with the hub it is told until it is killed. Once it holds the order of table 1 it
// moves it to table 2, once.
TEST(LanSyncKill, TerminalChild) {
    const QString folder = qEnvironmentVariable(folderVariable);
    if (folder.isEmpty()) GTEST_SKIP() << "runs only as the child of the kill test";
    test::TestDatabase db(folder + "/docs");
    SettingsStore settings(*db);
    if (await(db->count(db->products())) == 0) test::seedCatalogue(*db);
    await(settings.write(QString::fromLatin1(keys::terminalCode), "M1"));
    await(settings.write(QString::fromLatin1(keys::hubAddress), qEnvironmentVariable(hubVariable)));
    MemorySecureStore secrets;
    await(secrets.write(QString::fromLatin1(keys::secureHubKey), "clave-del-local"));
    HttpHubClient client;
    LocalOpApplier applier(*db);
    LanSync lan(*db, settings, client, applier, secrets);
    OrderRepository orders(*db);
    for (int round = 1;; ++round) {
        std::cout << "exchange " << round << std::endl;
        try {
            await(lan.exchange());
        } catch (const std::exception& e) {
            std::cout << "failed " << e.what() << std::endl;
        }
        const auto order = await(db->getSingleOrNull(select(db->orders()).where(db->orders().id.equals("o1"))));
        if (order && !await(settings.read(movedKey))) {
            await(orders.moveToTable("o1", 2));
            await(settings.write(movedKey, "1"));
        }
        std::cout << "round " << round << std::endl;
    }
}

// A waiter's terminal killed at random moments while the hub alternates between two tills
// (another hub each time) never brings back an operation it already applied over its own newer
// change, and takes every operation once.
TEST(LanSyncKill, KilledWhileTheHubMovesItNeverReplaysWhatItHolds) {
    if (!qEnvironmentVariableIsEmpty(folderVariable)) GTEST_SKIP();
    test::LanTerminal tillA("C1"), tillB("C2");
    const QString hubs[] = {tillA.serve(), tillB.serve()};
    // Both tills log the order of table 1 and thirty takeaway orders, as two hubs of one evening.
    QList<RelayedOp> ops{RelayedOp{"op-o1", "order.open", "o1",
                                   Json{{"number", "C3-1"}, {"channel", "mesa"}, {"table_id", 1}, {"opened_at", "2026-03-08T01:10:00Z"}},
                                   "C3"}};
    for (int i = 2; i <= 31; ++i)
        ops << RelayedOp{QStringLiteral("op-o%1").arg(i), "order.open", QStringLiteral("o%1").arg(i),
                         Json{{"number", toStd(QStringLiteral("C3-%1").arg(i))}, {"channel", "llevar"}, {"opened_at", "2026-03-08T01:10:00Z"}},
                         "C3"};
    await(tillA.store.accept(ops, false));
    await(tillB.store.accept(ops.mid(0, 20), false));

    QTemporaryDir dir;
    QRandomGenerator random(24);
    constexpr int rounds = 16;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(folderVariable, dir.path());
        env.insert(hubVariable, hubs[round % 2]);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=LanSyncKill.TerminalChild"});
        ASSERT_TRUE(child.waitForStarted());
        // Killed at a random moment of a phase the child announced it reached: its start, or one of
        // its first three exchanges; the last round runs two whole exchanges. The kill waits for the
        // announcement, never for a time, so a slow machine covers the same phases.
        QByteArray output;
        const bool last = round == rounds - 1;
        const int phase = last ? 0 : int(random.bounded(4));
        const QByteArray announced = last ? QByteArray("round 2\n") : phase == 0 ? QByteArray() : "exchange " + QByteArray::number(phase) + "\n";
        const bool reached = test::waitUntil(
            [&] {
                output += child.readAllStandardOutput();
                return output.contains(announced) || child.state() == QProcess::NotRunning;
            },
            600000);
        // Where in the phase: the kill lands early or late in it, as chance has it.
        const int withinMs = last ? 0 : int(random.bounded(60));
        QElapsedTimer within;
        within.start();
        while (within.elapsed() < withinMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        output += child.readAllStandardOutput();
        const bool ranOn = child.state() != QProcess::NotRunning;
        child.kill();
        ASSERT_TRUE(child.waitForFinished());
        ASSERT_TRUE(reached && ranOn) << "the child did not reach its phase: " << output.toStdString();
        if (round == rounds - 1) ASSERT_GE(output.count("round "), 2) << output.toStdString();
    }

    test::TestDatabase waiter(dir.path() + "/docs");
    const auto o1 = await(waiter->getSingleOrNull(select(waiter->orders()).where(waiter->orders().id.equals("o1"))));
    ASSERT_TRUE(o1);
    EXPECT_EQ(o1->tableId, std::optional<qint64>(2));
    const auto tables = await(waiter->get(select(waiter->diningTables()).orderBy({waiter->diningTables().id.asc()})));
    ASSERT_GE(tables.size(), 2);
    EXPECT_EQ(tables[0].status, tableStatus::libre);
    EXPECT_FALSE(tables[0].currentOrderId);
    EXPECT_EQ(tables[1].currentOrderId, QString("o1"));
    EXPECT_EQ(await(waiter->count(waiter->orders())), 31);
}

}  // namespace qv
