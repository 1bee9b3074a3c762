// What the waiter is told after sending, whatever the printers and the network do.

#include "core/printing/print_transport.h"
#include "core/providers/shell_providers.h"
#include "core/providers/sync_providers.h"
#include "features/orders/menu_pane.h"
#include "features/orders/order_screen.h"
#include "features/orders/print_providers.h"
#include "features/orders/print_queue_sheet.h"
#include "features/orders/product_tile.h"
#include "features/orders/ticket_panel.h"
#include "orders_fixture.h"
#include "support/fake_printer.h"
#include "ui/kit/button.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/overlay_panel.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// A transport that fails as no printer does: the failure is not a printer's.
class BrokenTransport : public PrintTransport {
public:
    // The unreachable co_return is what makes this function a coroutine. Without it the exception
    // would leave the call itself; with it the exception is kept in the task and reaches whoever
    // awaits the send, as a failure in a real transport would.
    QCoro::Task<void> send(PrintTarget, QByteArray) override {
        throw std::runtime_error("sin memoria para la comanda");
        co_return;
    }
};

// Works and Refuses choose the mode of the fake printer, while Broken replaces the transport and
// never reaches a printer.
enum class Printer { Works, Refuses, Broken };

}  // namespace

// Each row fixes a session and a printer behaviour, then names the message, whether it stays, the
// tickets left pending and whether a sync was asked for. The demonstration row has no terminal:
// even with a refusing printer it reports success, leaves no job and asks for no sync.
TEST(SendOutcome, MessagesJobsAndSyncByPrinterAndTerminal) {
    const struct {
        const char* name;
        std::optional<QString> terminal;
        Printer printer;
        const char* message;
        bool stays;
        // Counted over all orders, which is why the row with another order's ticket expects 1
        // although its own ticket was printed.
        int pendingJobs;
        bool syncAsked;
        // Another order's send still owes its ticket: it is not this send's.
        bool otherOwed = false;
    } cases[] = {
        {"printed", QString("T01"), Printer::Works, "Enviado a cocina", false, 0, true},
        {"another send's ticket owed", QString("T01"), Printer::Works, "Enviado a cocina", false, 1, true, true},
        {"printer refuses", QString("T01"), Printer::Refuses,
         "Pedido registrado, pero 1 comanda(s) no se imprimieron. Avisa a cocina.", true, 1, true},
        {"print step fails", QString("T01"), Printer::Broken,
         "Pedido registrado, pero las comandas no se imprimieron (este equipo no pudo terminar la operación). Avisa a "
         "cocina.", true, 1,
         true},
        {"demonstration", std::nullopt, Printer::Refuses, "Enviado a cocina", false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePrinter printer(c.printer == Printer::Refuses ? FakePrinter::Mode::Refuse : FakePrinter::Mode::Record);
        // Overrides have to be collected before the floor is built, because they are handed to its
        // constructor.
        std::vector<ProviderOverride> overrides;
        if (c.printer == Printer::Broken)
            overrides.push_back(printTransportProvider.overrideWith([](Ref&) { return std::make_shared<BrokenTransport>(); }));
        Floor floor(std::move(overrides));
        floor.seedDemo();
        floor.addKitchenPrinter(printer.port(), 1);
        TestWindow w;
        QList<SyncPhase> phases;
        // A case without a sync expects exactly one entry, the phase heard on subscribing; a
        // second entry means the send set the controller going.
        auto syncSub = floor.container->listen(syncControllerProvider, [&](const SyncStatus& s) { phases << s.phase; });

        auto& repo = floor.container->read(orderRepositoryProvider);
        // This order is sent through the repository and not through a screen, so its ticket is
        // queued but nothing here goes on to print it. It must remain pending without changing the
        // message for the order under test.
        if (c.otherOwed) {
            const QString other = await(repo.open({.channel = QString("llevar"), .terminalCode = QString("T01")}));
            await(repo.addItem(other, {.productId = 1}));
            await(repo.sendToKitchen(other, QString("Luis")));
        }
        const QString orderId = await(repo.open({.channel = QString("mesa"), .tableId = 5, .terminalCode = QString("T01")}));
        await(repo.addItem(orderId, {.productId = 1}));
        w.navigator->setRoot(new QWidget);
        auto* screen = new OrderScreen(*floor.container, orderId, waiterSession(c.terminal));
        auto pushed = w.navigator->push(screen);
        ASSERT_TRUE(waitUntil([&] { return screen->ticket()->sendButton()->isEnabled(); }));
        QTest::mouseClick(screen->ticket()->sendButton(), Qt::LeftButton);
        // Checked right after the click, with no wait: the button has to be disabled while the
        // click is handled, or a quick second tap could send again.
        EXPECT_FALSE(screen->ticket()->sendButton()->isEnabled());
        // Both conditions are needed. The message alone could be seen while the send is still
        // finishing, and the job count below must be read once it is over.
        ASSERT_TRUE(waitUntil([&] { return w.bar->isShowing() && !screen->isSending(); }));
        EXPECT_EQ(w.bar->text(), c.message);
        // Expected in every row: a ticket that fails to print does not undo the registered order.
        EXPECT_EQ(linesOf(floor.db(), orderId).first().status, "enviado");
        EXPECT_EQ(await(floor.db().count(floor.db().printJobs(), floor.db().printJobs().status.equals(QString("pendiente")))),
                  c.pendingJobs);
        // The send asks for a sync before it ends; the controller may report it a turn later.
        if (c.syncAsked) EXPECT_TRUE(waitUntil([&] { return phases.size() > 1; }));
        else EXPECT_EQ(phases.size(), 1);
        EXPECT_EQ(w.bar->closeButton()->isVisible(), c.stays);
        if (c.stays) {
            // Stays until dismissed; "Ver" opens the queue.
            EXPECT_EQ(w.bar->actionButton()->text(), "Ver");
            QTest::mouseClick(w.bar->actionButton(), Qt::LeftButton);
            PrintQueueSheet* sheet = nullptr;
            // The assignment inside the condition is intended. The cast gives null until the queue
            // sheet is the topmost overlay, and the last value tried is the one used afterwards.
            ASSERT_TRUE(waitUntil([&] { return (sheet = qobject_cast<PrintQueueSheet*>(ui::OverlayPanel::topmost(&w.window))); }));
            // Both rows whose message stays expect one pending job, so the sheet lists one.
            ASSERT_TRUE(waitUntil([&] { return sheet->rowCount() == 1; }));
            sheet->dismiss();
        }
    }
}

// Here the registration itself fails, not the printing, so the waiter must read that the order was
// not sent, and the screen must leave its sending state.
TEST(SendOutcome, AFailedSendSaysSoAndFreesTheButton) {
    Floor floor;
    floor.seedDemo();
    TestWindow w;
    auto& repo = floor.container->read(orderRepositoryProvider);
    const QString orderId = await(repo.open({.channel = QString("llevar"), .terminalCode = QString("T01")}));
    await(repo.addItem(orderId, {.productId = 1}));
    w.navigator->setRoot(new QWidget);
    auto* screen = new OrderScreen(*floor.container, orderId, waiterSession());
    auto pushed = w.navigator->push(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->ticket()->sendButton()->isEnabled(); }));
    // Closed only after the button is enabled, since the screen needs the database to load the
    // line that enables it.
    floor.database.db->close();
    QTest::mouseClick(screen->ticket()->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return w.bar->isShowing(); }));
    // Only the start is compared; what follows the colon depends on the error.
    EXPECT_TRUE(w.bar->text().startsWith("No se pudo enviar a cocina: ")) << w.bar->text().toStdString();
    EXPECT_FALSE(screen->isSending());
}
