// The sync engine (or the LAN exchange) and what it uses go while it waits on the server (or the
// hub), which answers only afterwards: it ends touching nothing of them, and the outbox is as it
// was for the next start. Under the sanitized build any touch of freed memory fails these tests.

#include "core/data/local/query.h"
#include "core/data/local/settings_keys.h"
#include "core/data/remote/http_sync_api.h"
#include "core/security/memory_secure_store.h"
#include "core/sync/sync_engine.h"

#include "support/await.h"
#include "support/lan_terminal.h"
#include "support/test_database.h"
#include "support/wait.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <memory>

using namespace qv;
using qv::test::waitUntil;

namespace {

// An HTTP server on 127.0.0.1 that reads one request whole and answers it only when told.
class HeldServer : public QObject {
public:
    HeldServer() {
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = _server.nextPendingConnection()) {
                _socket = s;
                connect(s, &QTcpSocket::readyRead, this, [this, s] { _read(s); });
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://") + address(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(_server.serverPort()); }
    // The whole request, head and body, has arrived.
    bool requestArrived() const { return _arrived; }
    void answer(const QByteArray& json) {
        if (!_socket) return;
        _socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                       QByteArray::number(json.size()) + "\r\n\r\n" + json);
        _socket->flush();
    }

private:
    void _read(QTcpSocket* s) {
        _received += s->readAll();
        const qsizetype headEnd = _received.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        qsizetype length = 0;
        for (const QByteArray& line : _received.left(headEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        }
        _arrived = _received.size() >= headEnd + 4 + length;
    }

    QTcpServer _server;
    QPointer<QTcpSocket> _socket;
    QByteArray _received;
    bool _arrived = false;
};

template <class T>
QCoro::Task<void> watchEnd(QCoro::Task<T> task, std::shared_ptr<bool> ended) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
    *ended = true;
}

}  // namespace

TEST(OwnerGone, APushAnsweredAfterTheEngineWentTouchesNothing) {
    test::TestDatabase database;
    db::SettingsStore settings(*database);
    HeldServer server;
    std::optional<QString> serverUrl = server.baseUrl();
    const auto reader = [](std::optional<QString> value) {
        return [value]() -> QCoro::Task<std::optional<QString>> { co_return value; };
    };
    auto api = std::make_unique<HttpSyncApi>(reader(serverUrl), reader(QStringLiteral("tok")));
    MemorySecureStore secrets;
    auto engine = std::make_unique<SyncEngine>(*database, *api, settings, secrets);
    (void)test::await(database->insert(database->outboxOps(),
                                       db::OutboxOpsCompanion::insert({.opId = QStringLiteral("op-1"),
                                                                       .type = QStringLiteral("order.open"),
                                                                       .aggregateId = QStringLiteral("ord-1"),
                                                                       .payload = QStringLiteral("{}"),
                                                                       .createdAt = QDateTime::currentDateTime()})));

    auto ended = std::make_shared<bool>(false);
    QCoro::Task<void> sync = watchEnd(engine->sync(), ended);
    ASSERT_TRUE(waitUntil([&] { return server.requestArrived(); }));
    // The program ends while the server holds its answer.
    engine.reset();
    api.reset();
    server.answer(R"({"results":[{"op_id":"op-1","status":"aplicada","error":null}]})");
    ASSERT_TRUE(waitUntil([&] { return *ended; }));

    // Nothing of the late answer was written: the operation goes again at the next start.
    const auto& ops = database->outboxOps();
    const auto stored = test::await(database->get(db::select(ops)));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().status, QStringLiteral("pendiente"));
}

// A terminal shares its operations with the hub and the program ends (the exchange, its client and
// the database go) before the hub's answer: nothing is marked shared, so the next start offers the
// operations again.
TEST(OwnerGone, AnExchangeAnsweredAfterTheProgramEndedTouchesNothing) {
    test::TestDatabase database;
    test::seedCatalogue(*database);
    db::SettingsStore settings(*database);
    HeldServer hub;
    (void)test::await(settings.write(QString::fromLatin1(keys::terminalCode), QStringLiteral("M1")));
    (void)test::await(settings.write(QString::fromLatin1(keys::hubAddress), hub.address()));
    MemorySecureStore secrets;
    (void)test::await(secrets.write(QString::fromLatin1(keys::secureHubKey), QStringLiteral("clave-del-local")));
    (void)test::await(OrderRepository(*database).open(
        OpenOrderRequest{.channel = "mesa", .tableId = 2, .terminalCode = "M1"}));

    auto client = std::make_unique<HttpHubClient>();
    auto applier = std::make_unique<LocalOpApplier>(*database);
    auto lan = std::make_unique<LanSync>(*database, settings, *client, *applier, secrets);
    auto ended = std::make_shared<bool>(false);
    QCoro::Task<void> exchange = watchEnd(lan->exchange(), ended);
    ASSERT_TRUE(waitUntil([&] { return hub.requestArrived(); }));
    lan.reset();
    applier.reset();
    client.reset();
    database.db.reset();
    hub.answer(R"({"ok":true,"hub":"hub-1"})");
    ASSERT_TRUE(waitUntil([&] { return *ended; }));

    database.reopen();
    EXPECT_EQ(test::await(database->count(database->relaySent())), 0);
    EXPECT_EQ(test::await(db::SettingsStore(*database).read(QStringLiteral("hub_last_seq_hub"))), std::nullopt);
}
