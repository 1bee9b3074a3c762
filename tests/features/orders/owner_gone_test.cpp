// The program ends (its container is disposed, its database goes) while a ticket is being
// prepared or printed: what was still waiting wakes up to a closed database or to a printer that
// answers late, touches nothing that is gone, and the ticket is still owed at the next start.
// Under the sanitized build any touch of freed memory fails these tests.

#include "core/data/local/demo_data.h"
#include "core/data/local/query.h"
#include "core/domain/status_words.h"
#include "core/printing/io_transport.h"
#include "core/printing/ticket_request.h"
#include "core/providers/core_providers.h"
#include "core/providers/shell_providers.h"
#include "features/orders/print_providers.h"
#include "features/orders/print_retry.h"

#include "support/await.h"
#include "support/fake_printer.h"
#include "support/wait.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace qv;
using qv::test::await;
using qv::test::waitUntil;

namespace {

// Ends `ended` once the task has returned or failed, whenever that is.
template <class T>
QCoro::Task<void> watchEnd(QCoro::Task<T> task, std::shared_ptr<bool> ended) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
    *ended = true;
}

// A network printer on 127.0.0.1 that leaves each ticket unread, so the sender cannot learn that
// the ticket is in, until told to read (and at once from then on). It closes a connection once it
// has read the ticket to its end.
class HeldPrinter : public QObject {
public:
    HeldPrinter() {
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = _server.nextPendingConnection()) {
                ++_connections;
                // Nothing is taken from the system's buffer beyond one byte: its end stays unseen.
                if (!_answering) s->setReadBufferSize(1);
                auto bytes = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::readyRead, this, [this, s, bytes] {
                    if (_answering) *bytes += s->readAll();
                });
                connect(s, &QTcpSocket::disconnected, this, [this, s, bytes] {
                    *bytes += s->readAll();
                    _tickets << *bytes;
                    s->deleteLater();
                });
                _sockets << s;
            }
        });
    }
    quint16 port() const { return _server.serverPort(); }
    int connections() const { return _connections; }
    // Tickets read to their end.
    const QList<QByteArray>& tickets() const { return _tickets; }
    void answer() {
        _answering = true;
        for (const QPointer<QTcpSocket>& s : std::as_const(_sockets)) {
            if (!s) continue;
            s->setReadBufferSize(0);
            emit s->readyRead();
        }
    }

private:
    QTcpServer _server;
    QList<QPointer<QTcpSocket>> _sockets;
    QList<QByteArray> _tickets;
    int _connections = 0;
    bool _answering = false;
};

// The terminal's file, which outlives every start of the program, and one start of it: its
// database and its container.
class Terminal {
public:
    // `transport`: how each start reaches its printers (none: the platform's).
    explicit Terminal(quint16 printerPort, std::function<std::shared_ptr<PrintTransport>()> transport = {})
        : _transport(std::move(transport)) {
        start();
        await(DemoData(*_db, db::SettingsStore(*_db)).ensureLoaded());
        auto printer = db::PrintersCompanion::insert(
            {.name = QStringLiteral("Cocina"), .purpose = QStringLiteral("comanda"), .connection = QStringLiteral("lan")});
        printer.address = std::optional<QString>(QStringLiteral("127.0.0.1"));
        printer.port = printerPort;
        (void)await(_db->insert(_db->printers(), printer));
    }
    ~Terminal() { end(); }

    void start() {
        _db = std::make_unique<db::AppDatabase>(db::DatabasePaths{_dir.path() + "/docs", _dir.path() + "/tmp"});
        std::shared_ptr<db::AppDatabase> shared(_db.get(), [](db::AppDatabase*) {});
        std::vector<ProviderOverride> overrides{databaseProvider.overrideWithValue(shared)};
        if (_transport) overrides.push_back(printTransportProvider.overrideWithValue(_transport()));
        _container = std::make_unique<Container>(std::move(overrides));
    }
    // As the program ends: the container is disposed, then the database goes.
    void end() {
        if (_container) _container->dispose();
        _container.reset();
        _db.reset();
    }

    db::AppDatabase& db() { return *_db; }
    Container& container() { return *_container; }

    // A take-away order with one kitchen line sent by `waiter`: its ticket is owed.
    QString sentOrder(const QString& waiter) {
        auto& orders = _container->read(orderRepositoryProvider);
        const QString order = await(orders.open({.channel = QString("llevar"), .terminalCode = QString("T01")}));
        (void)await(orders.addItem(order, {.productId = 3}));
        (void)await(orders.sendToKitchen(order, waiter));
        return order;
    }
    qint64 pending() {
        const auto& jobs = _db->printJobs();
        return await(_db->count(jobs, jobs.status.equals(printJobStatus::pendiente)));
    }
    qint64 owed(const QString& order) { return await(OwedTicket::read(*_db, order)).size(); }
    // One statement of the test's own: everything queued on the worker before it has answered
    // once it answers, so whatever waited on those has taken one more step.
    void oneStep() { (void)await(_db->count(_db->printJobs())); }

private:
    QTemporaryDir _dir;
    std::function<std::shared_ptr<PrintTransport>()> _transport;
    std::unique_ptr<db::AppDatabase> _db;
    std::unique_ptr<Container> _container;
};

bool printed(const test::FakePrinter& printer, const QString& waiter) {
    for (const QByteArray& job : printer.jobs())
        if (job.contains(waiter.toUtf8())) return true;
    return false;
}

}  // namespace

// The retry tick (prepares what is owed, then gives every printer a pass) is stopped after 0, 1,
// 2, ... answers of the database worker: the remaining answers arrive after the end, as the
// database's closed error. Each instant ends quietly, and the next start prints the ticket.
TEST(OwnerGone, ARetryStoppedAtAnyStatementLeavesTheTicketForTheNextStart) {
    test::FakePrinter printer;
    Terminal terminal(printer.port());
    bool finishedBeforeTheEnd = false;
    for (int steps = 0; steps < 60 && !finishedBeforeTheEnd; ++steps) {
        SCOPED_TRACE(steps);
        const QString waiter = QStringLiteral("Mesero %1").arg(steps);
        const QString order = terminal.sentOrder(waiter);
        ASSERT_EQ(terminal.owed(order), 1);

        auto ended = std::make_shared<bool>(false);
        QCoro::Task<void> tick = watchEnd(terminal.container().read(printRetryProvider).tick(), ended);
        for (int i = 0; i < steps && !*ended; ++i) terminal.oneStep();
        finishedBeforeTheEnd = *ended;
        terminal.end();
        ASSERT_TRUE(waitUntil([&] { return *ended; }));

        terminal.start();
        if (steps == 0) EXPECT_EQ(terminal.owed(order), 1) << "stopped before its first answer, it is still owed";
        await(terminal.container().read(printRetryProvider).tick());
        EXPECT_EQ(terminal.owed(order), 0);
        EXPECT_EQ(terminal.pending(), 0);
        ASSERT_TRUE(waitUntil([&] { return printed(printer, waiter); }));
    }
    EXPECT_TRUE(finishedBeforeTheEnd) << "every instant of the tick was reached";
}

// A kitchen send whose ticket is at the printer when the program ends: the printer confirms it
// only afterwards. The send ends with nothing touched, and the ticket, never marked printed, is
// sent again at the next start.
TEST(OwnerGone, AKitchenSendWhosePrinterAnswersAfterTheEndTouchesNothing) {
    HeldPrinter printer;
    // The printer's confirmation is awaited far longer than this test runs.
    Terminal terminal(printer.port(), [] { return std::make_shared<IoTransport>(TicketSurfaceFactory{}, 4000, 10000, 600000); });
    const QString order = terminal.sentOrder(QStringLiteral("Luis"));

    auto ended = std::make_shared<bool>(false);
    QCoro::Task<void> send =
        watchEnd(terminal.container().read(ticketPreparerProvider).printKitchenTickets(order), ended);
    ASSERT_TRUE(waitUntil([&] { return printer.connections() == 1; }));
    terminal.end();
    ASSERT_TRUE(waitUntil([&] { return *ended; }));
    printer.answer();
    ASSERT_TRUE(waitUntil([&] { return printer.tickets().size() == 1; }));

    terminal.start();
    EXPECT_EQ(terminal.owed(order), 0) << "laid out before the end, it waits in the queue";
    EXPECT_EQ(terminal.pending(), 1);
    await(terminal.container().read(printRetryProvider).tick());
    EXPECT_EQ(terminal.pending(), 0);
    EXPECT_EQ(printer.tickets().size(), 2);
}
