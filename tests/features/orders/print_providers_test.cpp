#include "core/providers/shell_providers.h"
#include "features/orders/print_providers.h"

#include "orders_fixture.h"
#include "support/fake_printer.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qv;
using namespace qv::test;

namespace {

void queueJob(Floor& floor, quint16 port, const QString& title) {
    auto c = db::PrintJobsCompanion::insert({.orderId = QStringLiteral("o1"),
                                             .title = title,
                                             .bytes = QByteArray("\x1b@hola\n", 7),
                                             .createdAt = QDateTime::currentDateTime()});
    c.address = std::optional<QString>(QStringLiteral("127.0.0.1"));
    c.port = port;
    await(floor.db().insert(floor.db().printJobs(), c));
}

QList<db::PrintJob> pending(Floor& floor) {
    // Watched while read, so the entry stays and its query answers.
    auto sub = floor.container->listen(pendingPrintJobsProvider, [](const AsyncValue<QList<db::PrintJob>>&) {});
    if (!waitUntil([&] {
            const auto v = floor.container->read(pendingPrintJobsProvider);
            return !v.isLoading() && v.hasValue();
        }))
        throw std::runtime_error("the pending print jobs never loaded");
    const auto jobs = floor.container->read(pendingPrintJobsProvider);
    return *jobs.valueOrNull();
}

}  // namespace

TEST(PrintRetry, EveryTwentySecondsFlushesAndSurvivesFailures) {
    Floor floor;
    FakePrinter refusing(FakePrinter::Mode::Refuse);
    FakePrinter printer;
    queueJob(floor, refusing.port(), "Comanda Mesa 1");
    queueJob(floor, printer.port(), "Comanda Mesa 2");

    PrintRetry& retry = floor.container->read(printRetryProvider);
    EXPECT_TRUE(retry.isRunning());
    EXPECT_EQ(retry.currentInterval(), std::chrono::milliseconds(20000));

    await(retry.tick());
    ASSERT_TRUE(waitUntil([&] { return printer.jobs().size() == 1; }));
    EXPECT_TRUE(printer.jobs().first().contains("hola"));
    const auto left = pending(floor);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().title, "Comanda Mesa 1");
    EXPECT_TRUE(left.first().lastError.has_value());

    // The same entry for the life of the container: the timer is not started twice.
    EXPECT_EQ(&floor.container->read(printRetryProvider), &retry);

    // A tick with nothing printable changes nothing and never fails.
    await(retry.tick());
    EXPECT_EQ(printer.jobs().size(), 1);
    EXPECT_EQ(pending(floor).size(), 1);
}

TEST(PrintRetry, AFlushThatThrowsEndsOnlyThatTick) {
    Floor floor;
    PrintRetry& retry = floor.container->read(printRetryProvider);
    floor.database.db->close();  // every statement now fails
    EXPECT_NO_THROW(await(retry.tick()));
    EXPECT_TRUE(retry.isRunning());
}

// Kitchen tickets a terminal owed when it died (the send committed, nothing laid out) come out
// on the next retry tick, once.
TEST(PrintRetry, ATickPreparesTheTicketsLeftOwed) {
    Floor floor;
    floor.seedDemo();
    FakePrinter printer;
    floor.addKitchenPrinter(printer.port(), std::nullopt);
    auto& repo = floor.container->read(orderRepositoryProvider);
    const QString order = await(repo.open({.channel = QString("llevar"), .terminalCode = QString("T01")}));
    await(repo.addItem(order, {.productId = 3}));
    await(repo.sendToKitchen(order, QString("Luis")));
    ASSERT_EQ(pending(floor).size(), 1);
    EXPECT_EQ(pending(floor).first().title, "Comandas del pedido T01-000001");

    PrintRetry& retry = floor.container->read(printRetryProvider);
    await(retry.tick());
    ASSERT_TRUE(waitUntil([&] { return printer.jobs().size() == 1; }));
    EXPECT_TRUE(printer.jobs().first().contains("Luis"));
    EXPECT_TRUE(pending(floor).isEmpty());
    await(retry.tick());
    // A last ticket through the same printer: once it is in, nothing sent before is still on its way.
    queueJob(floor, printer.port(), "fin");
    await(retry.tick());
    ASSERT_EQ(printer.jobs().size(), 2);
    EXPECT_TRUE(printer.jobs().last().contains("hola"));
}
