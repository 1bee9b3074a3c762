// A terminal killed at any instant of a charge, a close or a send to the kitchen, and of the
// printing after it, still gets every committed ticket into its print queue at the next start.

#include "features/cashier/cash_close.h"
#include "features/cashier/checkout_charge.h"

#include "core/data/local/demo_data.h"
#include "core/data/repositories/order_repository.h"
#include "core/printing/io_transport.h"
#include "core/printing/print_service.h"
#include "core/printing/ticket_preparer.h"
#include "core/printing/ticket_request.h"

#include "support/await.h"
#include "support/fake_printer.h"
#include "support/ticket_terminal.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>
#include <random>

using namespace qv;
using qv::test::await;

namespace {

const char* const folderVariable = "QV_TICKET_KILL_DIR";
const char* const printerVariable = "QV_TICKET_KILL_PRINTER";
const QString terminal = QStringLiteral("K01");

}  // namespace

// Run only as the child of the test below: starts as the program does (owed tickets first), then
// sends, charges and closes until it is killed, naming each step on its output as it begins it.
TEST(TicketKill, TerminalChild) {
    const QString folder = qEnvironmentVariable(folderVariable);
    if (folder.isEmpty()) GTEST_SKIP() << "runs only as the child of the kill test";
    test::TicketTerminal t(folder);
    t.seed(quint16(qEnvironmentVariableIntValue(printerVariable)), 999999);
    auto step = [](const char* name) { std::cout << name << std::endl; };
    step("started");
    await(t.tickets.prepareOwed());
    const CheckoutCharge charge(t.cashier, t.tickets, {});
    const CashClose close(t.cashier, t.tickets, {});
    for (;;) {
        std::optional<db::CashSession> open = await(t.db.getSingleOrNull(
            db::select(t.db.cashSessions()).where(t.db.cashSessions().status.equals(QString("abierta")))));
        const QString session = open ? open->id : await(t.cashier.openSession(10000));

        const QString order = await(t.orders.open({.channel = QString("llevar"), .terminalCode = terminal}));
        await(t.orders.addItem(order, {.productId = 3}));  // kitchen
        await(t.orders.addItem(order, {.productId = 6}));  // bar
        step("send");
        const QList<db::OrderItem> sent = await(t.orders.sendToKitchen(order, QString("Mesero")));
        step("print");
        await(t.tickets.printKitchenTickets(order));

        QStringList ids;
        qint64 due = 0;
        for (const db::OrderItem& l : sent) {
            ids << l.id;
            due += l.totalCents;
        }
        step("charge");
        await(charge.run({.orderId = order,
                          .sessionId = session,
                          .itemIds = ids,
                          .payments = {{1, due, due + 500, {}}},
                          .cashierName = "Cajera"}));
        // Every second charge of a session closes it, counting from the rounds before.
        const auto& inv = t.db.invoices();
        if (await(t.db.count(inv, inv.sessionId.equals(session))) >= 2) {
            step("close");
            await(close.run(session, {{100, 10000}}, "Cajera", terminal));
            step("closed");
        }
    }
}

TEST(TicketKill, EveryCommittedTicketIsQueuedWhateverInstantTheTerminalDies) {
    if (!qEnvironmentVariableIsEmpty(folderVariable)) GTEST_SKIP();
    QTemporaryDir dir;
    test::FakePrinter printer;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    // Each kill waits for the step it aims at, then falls a little later: at the start's recovery,
    // inside or right after a commit, or inside the printing after it. Only a child that stops
    // making progress fails the test, however slow the machine.
    const char* const steps[] = {"started", "send", "print", "charge", "close", "closed"};
    constexpr int rounds = 15;
    std::uniform_int_distribution<int> delayMs(0, 30);
    QHash<QString, int> killedAt;

    for (int k = 0; k < rounds * int(std::size(steps)); ++k) {
        const QString aim = QString::fromLatin1(steps[k % std::size(steps)]);
        SCOPED_TRACE(::testing::Message() << "kill " << k << " after " << aim.toStdString());
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(folderVariable, dir.path());
        env.insert(printerVariable, QString::number(printer.port()));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=TicketKill.TerminalChild"});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray output;
        auto reached = [&] {
            output += child.readAllStandardOutput();
            return QString::fromUtf8(output).split('\n').contains(aim);
        };
        ASSERT_TRUE(test::waitUntil([&] { return reached() || child.state() == QProcess::NotRunning; }, 120000))
            << output.toStdString();
        ASSERT_TRUE(reached()) << output.toStdString() << child.readAllStandardError().toStdString();
        QElapsedTimer since;
        since.start();
        const int delay = delayMs(random);
        ASSERT_TRUE(test::waitUntil([&] { return since.elapsed() >= delay || child.state() == QProcess::NotRunning; },
                                    delay + 60000));
        ASSERT_EQ(child.state(), QProcess::Running) << output.toStdString() << child.readAllStandardError().toStdString();
        child.kill();
        ASSERT_TRUE(child.waitForFinished());
        ++killedAt[aim];
    }

    // The next start.
    test::TicketTerminal t(dir.path());
    await(t.tickets.prepareOwed());

    const QList<db::PrintJob> jobs = await(t.db.get(db::select(t.db.printJobs())));
    QHash<QString, QList<db::PrintJob>> byReference;
    for (const db::PrintJob& j : jobs) {
        EXPECT_FALSE(TicketRequest::of(j).has_value()) << "job " << j.id << " still owes its ticket";
        EXPECT_TRUE(j.bytes.startsWith("\x1b@")) << "job " << j.id << " holds no ticket";
        byReference[j.orderId] << j;
    }

    auto countTitled = [&](const QString& reference, const std::function<bool(const QString&)>& match) {
        int n = 0;
        for (const db::PrintJob& j : byReference.value(reference))
            if (match(j.title)) ++n;
        return n;
    };

    const auto invoices = await(t.db.get(db::select(t.db.invoices())));
    for (const db::Invoice& i : invoices) {
        ASSERT_TRUE(i.number.has_value());
        const QString title = "Factura " + *i.number;
        EXPECT_EQ(countTitled(i.orderId, [&](const QString& s) { return s == title; }), 1) << title.toStdString();
    }

    int closes = 0;
    for (const db::CashSession& s : await(t.db.get(db::select(t.db.cashSessions())))) {
        if (s.status != QLatin1String("cerrada")) continue;
        ++closes;
        EXPECT_EQ(countTitled(s.id, [](const QString& title) { return title == "Cierre de caja"; }), 1)
            << s.id.toStdString();
    }

    // Each send of two stations gives two kitchen tickets, one per station.
    int sends = 0;
    const auto& o = t.db.orders();
    for (const db::Order& order : await(t.db.get(db::select(o)))) {
        if (!order.number.startsWith(terminal + "-")) continue;
        const auto& it = t.db.orderItems();
        const auto lines = await(t.db.get(db::select(it).where(it.orderId.equals(order.id))));
        if (lines.isEmpty() || lines.first().status == QLatin1String("pendiente")) continue;
        ++sends;
        EXPECT_EQ(countTitled(order.id, [](const QString& title) { return title.startsWith("Para llevar · "); }), 2)
            << order.number.toStdString();
    }

    // Each child killed at or after a step had committed what comes before it, in an order and a
    // session of its own.
    EXPECT_GE(sends, killedAt["print"] + killedAt["charge"] + killedAt["close"] + killedAt["closed"]);
    EXPECT_GE(invoices.size(), killedAt["close"] + killedAt["closed"]);
    EXPECT_GE(closes, killedAt["closed"]);
    std::cout << "kills " << rounds * std::size(steps) << ", invoices " << invoices.size() << ", closes " << closes
              << ", sends " << sends << ", jobs " << jobs.size() << std::endl;
}
