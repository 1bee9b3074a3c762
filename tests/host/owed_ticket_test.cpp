/*
 * Seeds a database on disk through the repositories, closes it, then starts the real program on
 * the same home folder and watches a fake printer in the test's own process. The two halves share
 * just that folder and the printer's port, which is stored in the database as a printer row. The
 * seeding must be complete and closed before the program starts.
 */
#include "core/data/local/demo_data.h"
#include "core/data/repositories/cashier_repository.h"
#include "core/data/repositories/order_repository.h"

#include "support/await.h"
#include "support/fake_printer.h"
#include "support/ticket_terminal.h"
#include "support/wait.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

using namespace qv;
using qv::test::await;

// A terminal that died right after a charge committed (its invoice ticket owed, never laid out)
// prints that ticket when the program starts again, before anybody signs in.
TEST(HostProgram, PrintsTheTicketsTheLastRunOwedWhenItStarts) {
    QTemporaryDir home;
    test::FakePrinter printer;
    QString number;
    {
        // This must be the Documents folder under the HOME given to the program below, or the
        // program would start on an empty database and owe nothing.
        db::AppDatabase db({home.path() + "/Documents", home.path() + "/tmp"});
        db::SettingsStore settings(db);
        await(DemoData(db, settings).ensureLoaded());
        auto p = db::PrintersCompanion::insert({.name = "Caja", .purpose = "factura", .connection = "lan"});
        p.address = std::optional<QString>("127.0.0.1");
        p.port = printer.port();
        await(db.insert(db.printers(), p));
        // The range starts at 9, so the first charge takes number 9 and the ticket ends in
        // 00000009.
        await(settings.write("invoice_range", test::invoiceRangeJson(9, 500)));
        const CashierRepository cashier(db, settings);
        const OrderRepository orders(db);
        const QString session = await(cashier.openSession(0));
        const QString order = await(orders.open({.channel = QString("llevar"), .terminalCode = QString("T01")}));
        await(orders.addItem(order, {.productId = 6}));
        const auto lines = await(orders.sendToKitchen(order));
        // Pays the line's full total. Nothing in this block prints, so the ticket stays owed.
        const ChargeResult r = await(
            cashier.charge(order, {lines[0].id}, {{1, lines[0].totalCents, std::nullopt, {}}}, session, 0, {}, {}, QString("Ana")));
        number = *r.invoice.number;
        db.close();
    }

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // With no session bus there is no secret store, so no saved session can sign anybody in before
    // the ticket prints.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUENVIRA_HOST_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    // EXPECT rather than ASSERT, so a timeout still reaches the SIGTERM below.
    EXPECT_TRUE(test::waitUntil([&] { return printer.jobs().size() == 1; }, 30000))
        << program.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(15000));
    // Counted again after the exit, so a duplicate printed after the wait fails here; it also
    // guards the index below.
    ASSERT_EQ(printer.jobs().size(), 1);
    EXPECT_TRUE(printer.jobs()[0].contains(number.toLatin1()));
    EXPECT_EQ(number, "000-001-01-00000009");
}
