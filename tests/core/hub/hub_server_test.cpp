#include "core/data/local/query.h"
#include "core/hub/io_hub_server.h"

#include "support/connection_flood.h"
#include "support/hostile_json.h"
#include "support/lan_terminal.h"
#include "support/sanitizer.h"
#include "support/wait.h"

#include "core/hub/http_hub_client.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iostream>

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace qv::db;
using test::await;

const QString key = QStringLiteral("clave-del-local");

struct RawAnswer {
    int status = 0;  // 0: the connection closed without an answer
    QByteArray contentType;
    QByteArray body;
};

// The answer, or the close, ends every wait for the hub; this cap only ends a test whose hub
// never answers, and is far above what a loaded, sanitized machine needs for a few megabytes.
constexpr int answerCapMs = 120000;

// Sends bytes as they are and reads one answer (or the close of the connection).
RawAnswer rawRequest(quint16 port, const QByteArray& request) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(answerCapMs)) throw std::runtime_error("no connection to the hub");
    socket.write(request);
    QByteArray data;
    RawAnswer out;
    const bool done = test::waitUntil(
        [&] {
            data += socket.readAll();
            const qsizetype end = data.indexOf("\r\n\r\n");
            if (end >= 0) {
                const QList<QByteArray> lines = data.left(end).split('\n');
                qint64 length = 0;
                for (const QByteArray& l : lines) {
                    const QByteArray line = l.trimmed();
                    if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
                    if (line.toLower().startsWith("content-type:")) out.contentType = line.mid(13).trimmed();
                }
                if (data.size() >= end + 4 + length) {
                    out.status = lines.first().split(' ').value(1).toInt();
                    out.body = data.mid(end + 4, length);
                    return true;
                }
            }
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        answerCapMs);
    if (!done) throw std::runtime_error("the hub did not answer");
    return out;
}

QByteArray request(const QByteArray& method, const QByteArray& target, const std::optional<QByteArray>& hubKey,
                   const QByteArray& body = {}, const QByteArray& extraHeaders = {}) {
    QByteArray r = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (hubKey) r += "X-Hub-Key: " + *hubKey + "\r\n";
    if (!body.isEmpty()) r += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    r += extraHeaders + "\r\n" + body;
    return r;
}

QByteArray opJson(const char* id, const char* type = "order.move_table") {
    return QByteArray(R"({"op_id":")") + id + R"(","type":")" + type +
           R"(","aggregate_id":"o1","payload":{"table_id":2},"origin":"C2"})";
}

class HubServerTest : public ::testing::Test {
protected:
    test::TestDatabase db;
    LocalOpApplier applier{*db};
    HubStore store{*db, applier};
    IoHubServer server{HubServerOptions{.bindAddress = QHostAddress(QHostAddress::LocalHost),
                                        .port = 0,
                                        .addresses = [] { return QList<QHostAddress>{}; },
                                        .maxBodyBytes = 8 * 1024 * 1024,
                                        .idleTimeout = std::chrono::milliseconds(300),
                                        // These tests are not about the request deadline: a body
                                        // of megabytes may arrive slowly on a loaded machine.
                                        .requestTimeout = std::chrono::minutes(10)}};
    quint16 port = 0;

    void SetUp() override {
        test::seedCatalogue(*db);
        const auto address = server.start(key, store);
        ASSERT_TRUE(address);
        port = address->section(QLatin1Char(':'), 1).toUShort();
        ASSERT_TRUE(address->startsWith("127.0.0.1:"));
        QList<RelayedOp> seeded;
        for (const char* id : {"s1", "s2", "s3"})
            seeded << RelayedOp{id, "order.move_table", "o9", Json{{"table_id", 1}}, "C1"};
        await(store.accept(seeded, false));
    }
    qint64 logged() { return await(db->count(db->relayOps())); }
    QList<qint64> seqsIn(const QByteArray& body) {
        QList<qint64> out;
        const Json page = parseJson(body);
        for (const Json& op : page.at("ops")) out << op.at("seq").get<qint64>();
        return out;
    }
};

TEST_F(HubServerTest, ChecksKeyThenPathThenMethodAndKeepsServing) {
    const QByteArray k = key.toUtf8();
    struct Case {
        const char* name;
        QByteArray request;
        int status;
    };
    const Case cases[] = {
        {"missing key", request("GET", "/hub/ops", std::nullopt), 403},
        {"wrong key", request("GET", "/hub/ops", QByteArray("clave-del-loca")), 403},
        {"longer key", request("GET", "/hub/ops", k + "x"), 403},
        {"empty key", request("GET", "/hub/ops", QByteArray("")), 403},
        {"two keys", request("GET", "/hub/ops", k, {}, "X-Hub-Key: " + k + "\r\n"), 403},
        {"wrong key on another path", request("DELETE", "/otra", QByteArray("x")), 403},
        {"trailing slash", request("GET", "/hub/ops/", k), 404},
        {"other path", request("GET", "/hub", k), 404},
        {"PUT", request("PUT", "/hub/ops", k, "{}"), 405},
        {"DELETE", request("DELETE", "/hub/ops", k), 405},
        {"body not JSON", request("POST", "/hub/ops", k, "ops=1"), 400},
        {"body not an object", request("POST", "/hub/ops", k, "[1]"), 400},
        {"ops not a list", request("POST", "/hub/ops", k, R"({"ops":{"op_id":"x"}})"), 400},
        {"empty body", request("POST", "/hub/ops", k, {}, "Content-Length: 0\r\n"), 400},
        {"second operation without op_id",
         request("POST", "/hub/ops", k, "{\"ops\":[" + opJson("n1") + R"(,{"type":"order.send","aggregate_id":"o1","payload":{}}]})"), 400},
        {"mistyped payload", request("POST", "/hub/ops", k, R"({"ops":[{"op_id":"n2","type":"order.open","aggregate_id":"o1","payload":"x"}]})"), 400},
        {"chunked body", request("POST", "/hub/ops", k, {}, "Transfer-Encoding: chunked\r\n") + "2\r\n{}\r\n0\r\n\r\n", 400},
        {"oversize body declared, never sent", request("POST", "/hub/ops", k, {}, "Content-Length: 8388609\r\n"), 413},
        {"wrong key with a body declared, never sent", request("POST", "/hub/ops", QByteArray("x"), {}, "Content-Length: 100\r\n"), 403},
        {"garbage", "HELLO\r\n\r\n", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RawAnswer a = rawRequest(port, c.request);
        EXPECT_EQ(a.status, c.status);
        EXPECT_TRUE(a.body.isEmpty());
    }
    EXPECT_EQ(logged(), 3);  // nothing of a refused request is stored
    const RawAnswer after = rawRequest(port, request("GET", "/hub/ops", k));
    EXPECT_EQ(after.status, 200);
    EXPECT_EQ(seqsIn(after.body), (QList<qint64>{1, 2, 3}));
}

TEST_F(HubServerTest, RefusesHeadsThatAreNotStrictlyHttp) {
    const QByteArray k = key.toUtf8();
    const QByteArray keyLine = "X-Hub-Key: " + k + "\r\n";
    const QByteArray body = R"({"ops":[]})";
    struct Case {
        const char* name;
        QByteArray request;
        int status;
    };
    const Case cases[] = {
        {"a signed length", "POST /hub/ops HTTP/1.1\r\n" + keyLine + "Content-Length: +10\r\n\r\n" + body, 400},
        {"a length with a blank inside", "POST /hub/ops HTTP/1.1\r\n" + keyLine + "Content-Length: 1 0\r\n\r\n" + body, 400},
        {"a hexadecimal length", "POST /hub/ops HTTP/1.1\r\n" + keyLine + "Content-Length: 0xa\r\n\r\n" + body, 400},
        {"a folded header line", "GET /hub/ops HTTP/1.1\r\nX-Hub-Key: " + k + "\r\nX-Otro: a\r\n b\r\n\r\n", 400},
        {"a folded key", "GET /hub/ops HTTP/1.1\r\nX-Hub-Key:\r\n " + k + "\r\n\r\n", 400},
        {"a blank before the colon", "GET /hub/ops HTTP/1.1\r\nX-Hub-Key : " + k + "\r\n\r\n", 400},
        {"HTTP/1.9", "GET /hub/ops HTTP/1.9\r\n" + keyLine + "\r\n", 400},
        {"HTTP/2.0", "GET /hub/ops HTTP/2.0\r\n" + keyLine + "\r\n", 400},
        {"two blanks in the request line", "GET  /hub/ops HTTP/1.1\r\n" + keyLine + "\r\n", 400},
        {"a bare line feed inside the head", "GET /hub/ops HTTP/1.1\r\nHost: x\n" + keyLine + "\r\n", 400},
        {"a head over 64 KiB in one piece", "GET /hub/ops HTTP/1.1\r\n" + keyLine + "X-Relleno: " + QByteArray(70000, 'a') + "\r\n\r\n", 400},
        {"HTTP/1.0 and a large head under the cap", "GET /hub/ops HTTP/1.0\r\n" + keyLine + "X-Relleno: " + QByteArray(60000, 'a') + "\r\n\r\n", 200},
        {"a plain length", "POST /hub/ops HTTP/1.1\r\n" + keyLine + "Content-Length: 10\r\n\r\n" + body, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rawRequest(port, c.request).status, c.status);
    }
}

TEST_F(HubServerTest, ReadsAfterSinceAndTakesAnythingElseAsTheStart) {
    const QByteArray k = key.toUtf8();
    struct Case {
        QByteArray target;
        QList<qint64> seqs;
    };
    const Case cases[] = {
        {"/hub/ops?since=1", {2, 3}},         {"/hub/ops?since=3", {}},
        {"/hub/ops", {1, 2, 3}},              {"/hub/ops?since=abc", {1, 2, 3}},
        {"/hub/ops?since=-5", {1, 2, 3}},     {"/hub/ops?since=99999999999999999999999", {1, 2, 3}},
        {"/hub/ops?other=2&since=2", {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const RawAnswer a = rawRequest(port, request("GET", c.target, k));
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.contentType, "application/json; charset=utf-8");
        EXPECT_EQ(seqsIn(a.body), c.seqs);
        EXPECT_EQ(parseJson(a.body).at("last"), 3);  // the highest number in the log, whatever was asked
    }
    // Which operation sits at the place asked after: none before the first, none past the last.
    struct At {
        QByteArray target;
        std::optional<std::string> at;
    };
    const At ats[] = {{"/hub/ops?since=2", "s2"}, {"/hub/ops?since=3", "s3"}, {"/hub/ops?since=7", ""},
                      {"/hub/ops", std::nullopt}, {"/hub/ops?since=0", std::nullopt}};
    for (const At& c : ats) {
        SCOPED_TRACE(c.target.toStdString());
        const Json page = parseJson(rawRequest(port, request("GET", c.target, k)).body);
        if (c.at) {
            EXPECT_EQ(page.at("at"), *c.at);
        } else {
            EXPECT_FALSE(page.contains("at"));
        }
    }
}

// An operation the log could never serve back to a terminal is refused like a malformed one,
// with everything else of its post.
TEST_F(HubServerTest, APostHoldingAnOperationTooLargeToServeBackIsRefused) {
    const QByteArray pad(HubStore::maxOpBytes, 'x');
    const QByteArray huge = R"({"op_id":"huge","type":"order.move_table","aggregate_id":"o1","payload":{"table_id":2,"pad":")" + pad +
                            R"("},"origin":"C2"})";
    const RawAnswer a = rawRequest(port, request("POST", "/hub/ops", key.toUtf8(), "{\"ops\":[" + opJson("n1") + "," + huge + "]}"));
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(logged(), 3);
}

TEST_F(HubServerTest, PostStoresNewOperationsOfTheRelayedKinds) {
    const QByteArray k = key.toUtf8();
    RawAnswer a = rawRequest(port, request("POST", "/hub/ops", k, R"({"ops":[]})"));
    EXPECT_EQ(a.status, 200);
    // {"ok":true} as every terminal reads it, and the hub that took the operations.
    const Json taken = parseJson(a.body);
    EXPECT_EQ(taken.at("ok"), true);
    EXPECT_EQ(taken.at("hub"), toStd(await(store.identity())));

    a = rawRequest(port, request("POST", "/hub/ops", k,
                                 "{\"ops\":[" + opJson("n1") + "," + opJson("d1", "order.discount") + "," + opJson("s1") + "]}"));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(logged(), 4);  // the discount is not relayed and s1 was there already
    const auto last = await(store.since(3));
    ASSERT_EQ(last.size(), 1);
    EXPECT_EQ(last.front()["op_id"], "n1");
}

TEST_F(HubServerTest, ABodyOfSeveralMegabytesIsTakenInPiecesAndStoredWhole) {
    QByteArray ops;
    constexpr int count = 20000;
    for (int i = 0; i < count; ++i) ops += (i ? "," : "") + opJson(QByteArray("big" + QByteArray::number(i)).constData());
    const QByteArray body = "{\"ops\":[" + ops + "]}";
    ASSERT_GT(body.size(), 2 * 1024 * 1024);
    const RawAnswer a = rawRequest(port, request("POST", "/hub/ops", key.toUtf8(), body));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(logged(), 3 + count);
}

TEST_F(HubServerTest, KeepsAConnectionForSeveralRequestsAndClosesAnIdleOne) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(socket.waitForConnected(answerCapMs));
    const QByteArray get = request("GET", "/hub/ops?since=2", key.toUtf8());
    socket.write(get + get);  // pipelined
    QByteArray data;
    ASSERT_TRUE(test::waitUntil([&] {
        data += socket.readAll();
        return data.count("HTTP/1.1 200 OK") == 2;
    }, answerCapMs));
    // Silence past the idle time-out closes the connection.
    EXPECT_TRUE(test::waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, answerCapMs));
}

// Open descriptors of this process: sockets and files alike.
int openDescriptors() { return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size()); }

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// The soft limit on open files, lowered for a test and put back after it.
struct FileLimit {
    rlimit saved{};
    FileLimit() { getrlimit(RLIMIT_NOFILE, &saved); }
    ~FileLimit() { setrlimit(RLIMIT_NOFILE, &saved); }
    bool set(rlim_t soft) {
        rlimit l = saved;
        l.rlim_cur = std::min(soft, saved.rlim_max);
        return setrlimit(RLIMIT_NOFILE, &l) == 0;
    }
};

// Plain sockets that connect to the hub and never say anything useful.
struct Flood {
    std::vector<int> fds;
    ~Flood() {
        for (int fd : fds) ::close(fd);
    }
    void open(quint16 port, int count) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd < 0) break;
            ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            fds.push_back(fd);
            // Let the hub take them as they come, as it would on a network.
            if (i % 32 == 31) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    // One byte on every other connection: half trickle, half stay silent.
    void trickle() {
        for (size_t i = 0; i < fds.size(); i += 2) ::send(fds[i], "G", 1, MSG_NOSIGNAL);
    }
    // Connections the hub has closed: the peer sees the end or a reset.
    int closedByHub() const {
        int closed = 0;
        for (int fd : fds) {
            char byte;
            const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) ++closed;
        }
        return closed;
    }
};

TEST(HubServerFlood, ThousandsOfConnectionsWithoutTheKeyNeitherStopTheHubNorTakeTheProcessFiles) {
    test::TestDatabase db;
    test::seedCatalogue(*db);
    LocalOpApplier applier{*db};
    HubStore store{*db, applier};
    await(store.accept({RelayedOp{"s1", "order.move_table", "o9", Json{{"table_id", 1}}, "C1"}}, false));
    struct Case {
        const char* name;
        int maxConnections;
        int maxConnectionsPerPeer;
    };
    // Every test peer is 127.0.0.1: once the limit per address binds, once the one in all.
    const Case cases[] = {{"per address", 128, 16}, {"in all", 48, 100000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HubServerOptions options{.bindAddress = QHostAddress(QHostAddress::LocalHost),
                                       .port = 0,
                                       .addresses = [] { return QList<QHostAddress>{}; },
                                       .requestTimeout = std::chrono::milliseconds(800),
                                       .maxConnections = c.maxConnections,
                                       .maxConnectionsPerPeer = c.maxConnectionsPerPeer};
        const int held = std::min(c.maxConnections, c.maxConnectionsPerPeer);
        IoHubServer server(options);
        const auto address = server.start(key, store);
        ASSERT_TRUE(address);
        const quint16 port = address->section(QLatin1Char(':'), 1).toUShort();
        HttpHubClient client;
        ASSERT_EQ(await(client.fetch(*address, key, 0)).ops.size(), 1);  // the client's own sockets are open now

        // The flood's own sockets count against this process too; besides them, the process
        // keeps only a small budget of files, far fewer than the flood's connections.
        constexpr int wanted = 2000;
        constexpr int budget = 200;
        FileLimit limit;
        const int base = openDescriptors();
        const int flooding = std::min<int>(wanted, int(limit.saved.rlim_max) - base - budget);
        if (flooding < wanted) std::cerr << "The file limit allows " << flooding << " flood connections, not " << wanted << "\n";
        ASSERT_GT(flooding, 4 * budget);
        ASSERT_TRUE(limit.set(rlim_t(base + flooding + budget)));

        Flood flood;
        flood.open(port, flooding);
        ASSERT_EQ(int(flood.fds.size()), flooding);
        for (int round = 0; round < 5; ++round) {
            flood.trickle();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }

        // While the flood holds its connections, a terminal with the key is served, and the
        // process still opens files.
        EXPECT_LE(openDescriptors(), base + flooding + held + 20);
        const HubPage page = await(client.fetch(*address, key, 0));
        EXPECT_EQ(page.ops.size(), 1);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("abierto.txt")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();

        // Trickling does not keep a request alive past its deadline: every flood connection ends.
        // The wait ends when all have ended, or fails when none more has ended for a whole minute,
        // far past the deadline: a loaded machine slows the closing, it never stops it.
        QElapsedTimer sinceProgress;
        sinceProgress.start();
        for (int closed = flood.closedByHub(); closed < flooding && sinceProgress.elapsed() < 60000;) {
            flood.trickle();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
            if (const int now = flood.closedByHub(); now > closed) {
                closed = now;
                sinceProgress.restart();
            }
        }
        EXPECT_EQ(flood.closedByHub(), flooding);
        EXPECT_EQ(await(client.fetch(*address, key, 0)).ops.size(), 1);
    }
}

TEST(HubServerBackPressure, APeerThatNeverReadsItsAnswersHoldsLittleMemoryAndIsServedWhenItReads) {
    test::TestDatabase db;
    test::seedCatalogue(*db);
    LocalOpApplier applier{*db};
    HubStore store{*db, applier};
    // A full page is about a megabyte.
    QList<RelayedOp> ops;
    const std::string note(2000, 'x');
    for (int i = 0; i < HubStore::pageSize; ++i)
        ops << RelayedOp{QStringLiteral("op%1").arg(i), "order.move_table", "o9", Json{{"table_id", 1}, {"nota", note}}, "C1"};
    await(store.accept(ops, false));
    IoHubServer server(HubServerOptions{.bindAddress = QHostAddress(QHostAddress::LocalHost),
                                        .port = 0,
                                        .addresses = [] { return QList<QHostAddress>{}; }});
    const auto address = server.start(key, store);
    ASSERT_TRUE(address);

    QTcpSocket socket;
    socket.setReadBufferSize(4096);  // this peer takes almost nothing off the network
    socket.connectToHost(QHostAddress::LocalHost, address->section(QLatin1Char(':'), 1).toUShort());
    ASSERT_TRUE(socket.waitForConnected(answerCapMs));
    constexpr int requests = 150;
    const QByteArray get = request("GET", "/hub/ops?since=0", key.toUtf8());
    const qint64 before = residentBytes();
    for (int i = 0; i < requests; ++i) socket.write(get);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Answered without a pause, the pages would take 150 MB.
    if (test::residentSizeIsMeaningful) EXPECT_LT(residentBytes() - before, qint64(40) * 1024 * 1024);

    // The peer reads: every answer follows, in order.
    socket.setReadBufferSize(0);
    int answers = 0;
    QByteArray tail;
    const QByteArray status = "HTTP/1.1 200 OK";
    // The wait fails only when no answer has come for a whole minute: a loaded machine slows the
    // answers, it never stops them.
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    while (answers < requests && sinceProgress.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
        QByteArray chunk = tail + socket.readAll();
        const int more = int(chunk.count(status));
        tail = chunk.right(status.size() - 1);
        if (more > 0) {
            answers += more;
            sinceProgress.restart();
        }
    }
    EXPECT_EQ(answers, requests);
}

TEST_F(HubServerTest, RestartingRebindsWithTheNewKeyAndStopCloses) {
    const auto again = server.start(QStringLiteral("otra-clave"), store);
    ASSERT_TRUE(again);
    const quint16 newPort = again->section(QLatin1Char(':'), 1).toUShort();
    EXPECT_EQ(rawRequest(newPort, request("GET", "/hub/ops", key.toUtf8())).status, 403);
    EXPECT_EQ(rawRequest(newPort, request("GET", "/hub/ops", QByteArray("otra-clave"))).status, 200);
    server.stop();
    EXPECT_FALSE(server.isServing());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, newPort);
    EXPECT_FALSE(socket.waitForConnected(1000));
}

// A peer with the key must not bring the hub down with a deeply nested body.
TEST_F(HubServerTest, ADeeplyNestedBodyIsRefusedAndStoresNothing) {
    const QByteArray k = key.toUtf8();
    const QByteArray deep = "{\"ops\":[" + opJson("d1") + "]," + test::deeplyNestedDocument().mid(1);
    const RawAnswer a = rawRequest(port, request("POST", "/hub/ops", k, deep));
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(logged(), 3);
    EXPECT_EQ(rawRequest(port, request("GET", "/hub/ops", k)).status, 200);
}

TEST(HubServerStart, RefusesAnEmptyKeyAndATakenPort) {
    test::TestDatabase db;
    LocalOpApplier applier{*db};
    HubStore store{*db, applier};
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    IoHubServer taken{HubServerOptions{.bindAddress = QHostAddress(QHostAddress::LocalHost), .port = holder.serverPort()}};
    EXPECT_FALSE(taken.start(key, store));
    EXPECT_FALSE(taken.isServing());
    IoHubServer free{HubServerOptions{.bindAddress = QHostAddress(QHostAddress::LocalHost), .port = 0}};
    EXPECT_FALSE(free.start(QString(), store));
    EXPECT_FALSE(free.isServing());
}

TEST(HubServerAddress, AdvertisesTheFirstAddressThatIsNeitherLoopbackNorLinkLocal) {
    struct Case {
        QList<QHostAddress> addresses;
        QString expected;
    };
    const Case cases[] = {
        {{}, "127.0.0.1"},
        {{QHostAddress("127.0.0.1"), QHostAddress("169.254.3.4")}, "127.0.0.1"},
        {{QHostAddress("169.254.1.1"), QHostAddress("10.0.0.5"), QHostAddress("192.168.1.20")}, "10.0.0.5"},
        {{QHostAddress("::1"), QHostAddress("fe80::1"), QHostAddress("192.168.1.20")}, "192.168.1.20"},
    };
    for (const Case& c : cases) EXPECT_EQ(IoHubServer::lanAddress(c.addresses), c.expected);
}

TEST(HubServerKey, MatchesOnlyTheExactKey) {
    EXPECT_TRUE(IoHubServer::sameKey("abc123", "abc123"));
    for (const char* other : {"", "abc12", "abc1234", "abc124", "ABC123", "bc123a"})
        EXPECT_FALSE(IoHubServer::sameKey(other, "abc123")) << other;
    EXPECT_FALSE(IoHubServer::sameKey("", ""));
}

// A connection from 127.0.0.<source> that has sent nothing yet.
std::unique_ptr<QTcpSocket> connectFrom(int source, quint16 port) {
    auto socket = std::make_unique<QTcpSocket>();
    if (!socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(source)))) throw std::runtime_error("cannot bind a loopback address");
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(answerCapMs)) throw std::runtime_error("no connection to the hub");
    return socket;
}

// Reads one whole answer on a connection that stays open; its status, 0 when it closed first,
// -1 when neither happened in time.
int answerOn(QTcpSocket& socket, const QByteArray& request) {
    socket.write(request);
    QByteArray data;
    int status = 0;
    const bool ended = test::waitUntil(
        [&] {
            data += socket.readAll();
            if (const qsizetype end = data.indexOf("\r\n\r\n"); end >= 0) status = data.left(end).split(' ').value(1).toInt();
            return status != 0 || socket.state() == QAbstractSocket::UnconnectedState;
        },
        answerCapMs);
    return ended ? status : -1;
}

// When the hub is full, a connection without the key makes room for a new one. A terminal's
// connection whose head has not arrived yet is not what goes: connections older than the grace
// period go first, and among those of one age, those of the address holding the most.
TEST(HubServerEviction, ATerminalsNewConnectionOutlivesOlderOnesAndTheBusiestAddress) {
    test::TestDatabase db;
    test::seedCatalogue(*db);
    LocalOpApplier applier{*db};
    HubStore store{*db, applier};
    struct Case {
        const char* name;
        int maxConnections;
        QList<int> oldSources;     // opened, then the clock passes the grace period
        int terminalConnections;   // from 127.0.0.1
        QList<int> youngSources;   // opened after the terminal's
        QList<int> dropped;        // indexes into oldSources + youngSources
    };
    const Case cases[] = {
        // The terminal's address holds the most, but its connections are the young ones.
        {"older ones first", 7, {2, 3, 4}, 2, {5, 6, 7}, {0, 1}},
        // All young: the flood's addresses hold more than the terminal's one connection.
        {"the busiest address first", 6, {}, 1, {2, 3, 2, 3, 2, 3, 2, 3, 2, 3}, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto now = std::make_shared<std::chrono::steady_clock::time_point>();
        IoHubServer server(HubServerOptions{.bindAddress = QHostAddress(QHostAddress::LocalHost),
                                            .port = 0,
                                            .addresses = [] { return QList<QHostAddress>{}; },
                                            .maxConnections = c.maxConnections,
                                            .maxConnectionsPerPeer = 100,
                                            .evictionGrace = std::chrono::seconds(1),
                                            .clock = [now] { return *now; }});
        const auto address = server.start(key, store);
        ASSERT_TRUE(address);
        const quint16 port = address->section(QLatin1Char(':'), 1).toUShort();
        const QByteArray get = request("GET", "/hub/ops", key.toUtf8());

        std::vector<std::unique_ptr<QTcpSocket>> flood;
        for (int source : c.oldSources) flood.push_back(connectFrom(source, port));
        if (!c.oldSources.isEmpty()) {
            // A keyed request answered after them: the hub has taken them at this time.
            auto probe = connectFrom(60, port);
            ASSERT_EQ(answerOn(*probe, get), 200);
            flood.push_back(std::move(probe));
            *now += std::chrono::seconds(5);
        }
        std::vector<std::unique_ptr<QTcpSocket>> terminal;
        for (int i = 0; i < c.terminalConnections; ++i) terminal.push_back(connectFrom(1, port));
        for (int source : c.youngSources) flood.push_back(connectFrom(source, port));
        auto isDropped = [&](qsizetype i) {
            const qsizetype at = i < c.oldSources.size() ? i : i + (c.oldSources.isEmpty() ? 0 : 1);
            return flood[size_t(at)]->state() == QAbstractSocket::UnconnectedState;
        };
        EXPECT_TRUE(test::waitUntil([&] {
            for (int i : c.dropped)
                if (!isDropped(i)) return false;
            return true;
        }, answerCapMs));
        for (auto& t : terminal) {
            EXPECT_EQ(t->state(), QAbstractSocket::ConnectedState);
            EXPECT_EQ(answerOn(*t, get), 200);
        }
    }
}

// A terminal's address that showed the key within the memory keeps its young connection while
// 250 addresses that never showed it flood the hub, one connection each, all younger still; once
// the memory has passed, it is one address among many again.
TEST(HubServerEviction, AKnownTerminalsYoungConnectionOutlivesAFloodFromUnknownAddresses) {
    test::TestDatabase db;
    test::seedCatalogue(*db);
    LocalOpApplier applier{*db};
    HubStore store{*db, applier};
    struct Case {
        const char* name;
        std::chrono::minutes sinceKeyShown;
        bool kept;
    };
    const Case cases[] = {{"showed the key recently", std::chrono::minutes(59), true},
                          {"showed it long ago", std::chrono::minutes(61), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto now = std::make_shared<std::chrono::steady_clock::time_point>();
        constexpr int maxConnections = 128;
        IoHubServer server(HubServerOptions{.bindAddress = QHostAddress(QHostAddress::LocalHost),
                                            .port = 0,
                                            .addresses = [] { return QList<QHostAddress>{}; },
                                            .idleTimeout = std::chrono::minutes(10),
                                            .requestTimeout = std::chrono::minutes(10),
                                            .maxConnections = maxConnections,
                                            .evictionGrace = std::chrono::seconds(1),
                                            .keyedPeerMemory = std::chrono::hours(1),
                                            .clock = [now] { return *now; }});
        const auto address = server.start(key, store);
        ASSERT_TRUE(address);
        const quint16 port = address->section(QLatin1Char(':'), 1).toUShort();
        const QByteArray get = request("GET", "/hub/ops", key.toUtf8());
        // Its connection that showed the key stays open: the hub never drops one of those.
        auto earlier = connectFrom(1, port);
        ASSERT_EQ(answerOn(*earlier, get), 200);
        *now += c.sinceKeyShown;

        // Its head is slow to come: the flood arrives first, every connection younger than the grace.
        auto terminal = connectFrom(1, port);
        std::vector<std::unique_ptr<QTcpSocket>> flood;
        for (int source = 2; source < 252; ++source) flood.push_back(connectFrom(source, port));
        const auto dropped = [&] {
            return std::count_if(flood.begin(), flood.end(),
                                 [](const auto& f) { return f->state() == QAbstractSocket::UnconnectedState; });
        };
        // Room for 128: one connection of the 252 goes for each beyond that.
        const std::ptrdiff_t mustGo = 252 - maxConnections - (c.kept ? 0 : 1);
        ASSERT_TRUE(test::waitUntil([&] {
            return dropped() >= mustGo && (c.kept || terminal->state() == QAbstractSocket::UnconnectedState);
        }, answerCapMs));
        if (c.kept) {
            EXPECT_EQ(answerOn(*terminal, get), 200);
            EXPECT_EQ(dropped(), mustGo);
        } else {
            EXPECT_EQ(terminal->state(), QAbstractSocket::UnconnectedState);
        }
    }
}

// A flood of new connections from many addresses, opened and reset as fast as the machine
// allows: a terminal making fresh connections is served while it goes on.
TEST(HubServerFlood, ATerminalIsServedWhileNewConnectionsPourIn) {
    test::LanTerminal hub("C1"), waiter("M1");
    waiter.useHub(hub.serve());
    const quint16 port = await(waiter.settings.read(QString::fromLatin1(keys::hubAddress)))->section(QLatin1Char(':'), 1).toUShort();
    test::ConnectionFlood flood({.port = port, .addresses = 8, .threads = 4, .maxConnections = 3'000'000,
                                 .maxTime = std::chrono::seconds(60)});
    ASSERT_TRUE(test::waitUntil([&] { return flood.opened() > 2000; }, 20000));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QString order = await(hub.orders.open(OpenOrderRequest{.channel = "llevar", .terminalCode = "C1"}));
        hub.exchange();
        // A client of its own each time: every exchange opens fresh connections. Its time-outs
        // allow for a loaded machine; a hub that stalls is caught by the flood outlasting it.
        HttpHubClient fresh(HttpHubClient::Timeouts{std::chrono::seconds(10), std::chrono::seconds(10)});
        LanSync lan(*waiter.db, waiter.settings, fresh, waiter.applier, waiter.secrets);
        EXPECT_NO_THROW(await(lan.exchange()));
        EXPECT_TRUE(waiter.order(order));
    }
    EXPECT_FALSE(flood.ranOut()) << "the exchanges ended only after the flood";
    const qint64 opened = flood.opened();
    flood.stop();
    std::cerr << "Flood connections opened meanwhile: " << opened << "\n";
}

}  // namespace
}  // namespace qv
