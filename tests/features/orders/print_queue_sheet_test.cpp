/*
 * Drives the sheet of unprinted tickets with clicks, over a real database and fake printers, and
 * checks what it shows against what reached the printers. Tickets are queued or an order is sent
 * first, then the sheet opens over a test window and its rows follow the pending print jobs. Those
 * arrive asynchronously, so a check on rows or printed jobs first waits for the expected state.
 * The sheet is dismissed before its task is awaited, and the floor is declared before the window
 * so that the container outlives it.
 */
#include "features/orders/print_queue_sheet.h"

#include "core/providers/shell_providers.h"
#include "features/orders/print_providers.h"
#include "orders_fixture.h"
#include "support/fake_printer.h"
#include "ui/kit/button.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/overlay_panel.h"
#include "ui/kit/text.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Writes the job row straight into the table, with no order or layout behind it, and returns its
// id, the key by which the sheet's rows are looked up.
qint64 queueJob(Floor& floor, std::optional<quint16> port, const QString& title, std::optional<QString> error = {}) {
    // The length 10 counts the escape byte, '@', the seven letters and the newline, leaving out
    // the literal's closing zero.
    auto c = db::PrintJobsCompanion::insert({.orderId = QStringLiteral("o1"),
                                             .title = title,
                                             .bytes = QByteArray("\x1b@comanda\n", 10),
                                             .createdAt = QDateTime::currentDateTime()});
    // Address and port are set together or not at all; without them the job has no printer to go
    // to.
    if (port) {
        c.address = std::optional<QString>(QStringLiteral("127.0.0.1"));
        c.port = *port;
    }
    // Left empty, the job has not failed yet and its row reads "En espera".
    c.lastError = error;
    return await(floor.db().insert(floor.db().printJobs(), c));
}

// The task lives in the caller's optional because it must outlast this call and be awaited after
// the dismissal. Returns null if no such sheet comes to the top in time.
PrintQueueSheet* openSheet(TestWindow& w, Floor& floor, std::optional<QCoro::Task<void>>& task) {
    task.emplace(showPrintQueue(w.navigator, *floor.container));
    PrintQueueSheet* sheet = nullptr;
    return waitUntil([&] { return (sheet = qobject_cast<PrintQueueSheet*>(ui::OverlayPanel::topmost(&w.window))); }) ? sheet
                                                                                                             : nullptr;
}

// Relies on the title being the row's first text and the detail its second. The row must not be
// null.
QString detailOf(QWidget* row) {
    const auto texts = row->findChildren<ui::Text*>();
    return texts.size() >= 2 ? texts[1]->text() : QString();
}

}  // namespace

TEST(PrintQueueSheet, NothingPendingSaysAllPrinted) {
    Floor floor;
    TestWindow w;
    std::optional<QCoro::Task<void>> task;
    auto* sheet = openSheet(w, floor, task);
    ASSERT_TRUE(sheet);
    // Zero rows would also be seen while the query is still loading, so the checks wait for its
    // answer.
    ASSERT_TRUE(waitUntil([&] { return !floor.container->read(pendingPrintJobsProvider).isLoading(); }));
    EXPECT_EQ(sheet->heading()->text(), "Todo está impreso");
    EXPECT_FALSE(sheet->explanation()->isVisible());
    EXPECT_FALSE(sheet->retryButton()->isVisible());
    EXPECT_EQ(sheet->rowCount(), 0);
    sheet->dismiss();
    await(std::move(*task));
}

// Three jobs, three outcomes of one retry: no printer, printed, refused. From 3 rows only the
// printed one leaves, so 2 remain.
TEST(PrintQueueSheet, ListsRetriesOnceAndDiscardsForGood) {
    Floor floor;
    FakePrinter printer;
    FakePrinter refusing(FakePrinter::Mode::Refuse);
    const qint64 noPrinter = queueJob(floor, std::nullopt, "Comanda Barra", QString("No hay impresora para Barra."));
    const qint64 waiting = queueJob(floor, printer.port(), "Comanda Mesa 5");
    const qint64 failing = queueJob(floor, refusing.port(), "Comanda Mesa 7");
    TestWindow w;
    std::optional<QCoro::Task<void>> task;
    auto* sheet = openSheet(w, floor, task);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return sheet->rowCount() == 3; }));
    EXPECT_EQ(sheet->heading()->text(), "Comandas sin imprimir");
    EXPECT_TRUE(sheet->explanation()->isVisible());
    EXPECT_EQ(detailOf(sheet->row(noPrinter)), "No hay impresora para Barra.");
    EXPECT_EQ(detailOf(sheet->row(waiting)), "En espera");

    QTest::mouseClick(sheet->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet->rowCount() == 2; }));
    EXPECT_EQ(sheet->row(waiting), nullptr);
    ASSERT_TRUE(waitUntil([&] { return printer.jobs().size() == 1; }));
    // Waits separately, since the printed row can leave before the refusal is recorded on this
    // one.
    ASSERT_TRUE(waitUntil([&] { return !detailOf(sheet->row(failing)).isEmpty() && detailOf(sheet->row(failing)) != "En espera"; }));

    // Discarded: gone from the queue and never printed by a later flush.
    auto* discard = sheet->row(failing)->findChild<ui::IconButton*>();
    ASSERT_TRUE(discard);
    EXPECT_EQ(discard->toolTip(), "Descartar: ya avisé a cocina");
    QTest::mouseClick(discard, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet->rowCount() == 1; }));
    // The table is counted too, as a row missing from the sheet alone could still be flushed
    // later.
    EXPECT_EQ(await(floor.db().count(floor.db().printJobs(), floor.db().printJobs().id.equals(failing))), 0);
    sheet->row(noPrinter)->findChild<ui::IconButton*>()->click();
    ASSERT_TRUE(waitUntil([&] { return sheet->rowCount() == 0; }));
    EXPECT_EQ(sheet->heading()->text(), "Todo está impreso");
    EXPECT_FALSE(sheet->retryButton()->isVisible());
    EXPECT_TRUE(sheet->isOpen());
    // With the printed job gone and the other two discarded, this flush has nothing to send, so
    // the count stays at 1.
    await(floor.container->read(printServiceProvider).flush());
    EXPECT_EQ(printer.jobs().size(), 1);
    EXPECT_EQ(refusing.connectionsAccepted(), 0);
    sheet->dismiss();
    await(std::move(*task));
}

// A ticket a send still owes (the terminal died before laying it out) is laid out and printed by
// the button, without waiting for the periodic retry.
TEST(PrintQueueSheet, RetryPreparesTheTicketsStillOwed) {
    Floor floor;
    floor.seedDemo();
    FakePrinter printer;
    floor.addKitchenPrinter(printer.port(), std::nullopt);
    auto& repo = floor.container->read(orderRepositoryProvider);
    const QString order = await(repo.open({.channel = QString("llevar"), .terminalCode = QString("T01")}));
    await(repo.addItem(order, {.productId = 3}));
    await(repo.sendToKitchen(order, QString("Luis")));
    TestWindow w;
    std::optional<QCoro::Task<void>> task;
    auto* sheet = openSheet(w, floor, task);
    ASSERT_TRUE(sheet);
    // No job was queued by hand here: the one row is the ticket owed by the send.
    ASSERT_TRUE(waitUntil([&] { return sheet->rowCount() == 1; }));
    EXPECT_TRUE(sheet->retryButton()->isVisible());

    QTest::mouseClick(sheet->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet->rowCount() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return printer.jobs().size() == 1; }));
    // The waiter's name can only come from the order, which shows the ticket was really laid out.
    EXPECT_TRUE(printer.jobs().first().contains("Luis"));
    EXPECT_EQ(sheet->heading()->text(), "Todo está impreso");
    sheet->dismiss();
    await(std::move(*task));
}

TEST(PrintQueueSheet, Screenshots) {
    for (auto [brightness, name] : {std::pair{Brightness::Light, "print_queue_light"},
                                    std::pair{Brightness::Dark, "print_queue_dark"}}) {
        themeController().setBrightness(brightness);
        Floor floor;
        // One row with a short error, one with a long one and one still waiting, to picture each
        // form of the detail.
        queueJob(floor, std::nullopt, "Comanda Barra · Mesa 5", QString("No hay impresora configurada para Barra."));
        queueJob(floor, std::nullopt, "Comanda Cocina caliente · Mesa 2",
                 QString("No se pudo conectar con la impresora en 127.0.0.1:9100 (rechazó la conexión)."));
        queueJob(floor, std::nullopt, "Factura 000-001-01-00000012");
        TestWindow w({1000, 700});
        std::optional<QCoro::Task<void>> task;
        auto* sheet = openSheet(w, floor, task);
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(waitUntil([&] { return sheet->rowCount() == 3; }));
        EXPECT_TRUE(saveShot(w.window, name));
        sheet->dismiss();
        await(std::move(*task));
    }
    // The controller is static and shared by later tests, so the light theme is put back.
    themeController().setBrightness(Brightness::Light);
}
