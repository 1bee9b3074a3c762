#include "core/data/remote/http_exchange.h"
#include "support/await.h"
#include "support/flood_server.h"
#include "support/staff_server.h"
#include "support/stream_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

class HttpExchangeTest : public ::testing::Test {
protected:
    HttpOutcome get(const QString& url, HttpLimits limits = quick()) {
        HttpRequest request;
        request.url = QUrl(url);
        request.headers = {{"Authorization", "Bearer secret"}};
        return await(http.send(std::move(request), limits));
    }
    static HttpLimits quick() { return {2000ms, 2000ms, 5000ms, 64 * 1024}; }

    HttpExchange http;
    StaffServer server;
};

TEST_F(HttpExchangeTest, AnAnswerComesBackWithStatusHeadersAndBody) {
    ScriptedResponse answer = ScriptedResponse::raw(201, "made", "text/plain");
    answer.headers = {{"X-Kind", "test"}};
    server.on("POST", "/things", answer);
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(server.url("/things"));
    request.headers = {{"Content-Type", "application/json"}, {"X-Terminal", "C1"}};
    request.body = R"({"a":1})";
    const HttpOutcome out = await(http.send(std::move(request), quick()));
    ASSERT_TRUE(out.answered());
    EXPECT_EQ(out.status, 201);
    EXPECT_EQ(out.body, "made");
    EXPECT_TRUE(out.headers.contains(QPair<QByteArray, QByteArray>("X-Kind", "test")));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].body, R"({"a":1})");
    EXPECT_EQ(server.requests()[0].header("X-Terminal"), QByteArray("C1"));
    EXPECT_EQ(server.requests()[0].header("Content-Type"), QByteArray("application/json"));
}

// A redirect is an answer: nothing, and above all no bearer token, goes to the other address.
TEST_F(HttpExchangeTest, NoRedirectIsFollowed) {
    StaffServer elsewhere;
    elsewhere.setFallback([](const RecordedRequest&) { return ScriptedResponse::raw(200, "elsewhere"); });
    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        ScriptedResponse moved = ScriptedResponse::raw(status, "");
        moved.headers = {{"Location", elsewhere.url("/stolen").toUtf8()}};
        server.once("GET", "/api/thing", moved);
        const HttpOutcome out = get(server.url("/api/thing"));
        ASSERT_TRUE(out.answered());
        EXPECT_EQ(out.status, status);
        EXPECT_TRUE(out.body.isEmpty());
    }
    // A call of its own to the other address: a followed redirect would have reached it first.
    ASSERT_TRUE(get(elsewhere.url("/own")).answered());
    ASSERT_EQ(elsewhere.requests().size(), 1);
    EXPECT_EQ(elsewhere.requests()[0].path, QStringLiteral("/own"));
}

TEST_F(HttpExchangeTest, ATricklingAnswerIsEndedByTheDeadline) {
    StreamServer trickle;
    // Never silent long enough for the receive time-out, and ten seconds to finish.
    trickle.setScript({StreamServer::head(200, {"Content-Length: 1000"}), "x", 1000, 10});
    const HttpOutcome out = get(trickle.url("/slow"), {2000ms, 1000ms, 300ms, 64 * 1024});
    EXPECT_EQ(out.failure, HttpFailure::TimedOut);
    EXPECT_FALSE(out.answered());
    EXPECT_TRUE(out.body.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return trickle.openConnections() == 0; }));
}

TEST_F(HttpExchangeTest, AnswersOverTheSizeLimitAreRefused) {
    const qint64 limit = 64 * 1024;
    server.on("GET", "/exact", ScriptedResponse::raw(200, QByteArray(limit, 'a')));
    server.on("GET", "/declared", ScriptedResponse::raw(200, QByteArray(limit + 1, 'a')));
    EXPECT_EQ(get(server.url("/exact")).body.size(), limit);
    EXPECT_EQ(get(server.url("/declared")).failure, HttpFailure::TooLarge);
    // Also when the server wrongly declares an error answer's size.
    server.on("GET", "/error", ScriptedResponse::raw(500, QByteArray(limit * 4, 'e')));
    EXPECT_EQ(get(server.url("/error")).failure, HttpFailure::TooLarge);

    // Without a declared length the transfer is cut off once the limit passes.
    const QByteArray data(16 * 1024, 'z');
    struct Case {
        const char* name;
        QByteArray header;
        QByteArray piece;
    };
    const std::vector<Case> cases = {
        {"until closed", "Connection: close", data},
        {"chunked", "Transfer-Encoding: chunked", "4000\r\n" + data + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamServer endless;
        // 100 MB if nobody stops it.
        endless.setScript({StreamServer::head(200, {c.header}), c.piece, 6400, 1});
        const HttpOutcome out = get(endless.url("/big"));
        EXPECT_EQ(out.failure, HttpFailure::TooLarge);
        EXPECT_TRUE(out.body.isEmpty());
        EXPECT_TRUE(waitUntil([&] { return endless.openConnections() == 0; }));
        EXPECT_LT(endless.piecesWritten(), 10 * 1024 * 1024);
    }
}

// Qt's network thread reads ahead of whoever takes the answer. While this thread is busy, an
// endless answer from a server that writes as fast as it can must wait in the connection, not
// pile up in memory until the size check gets to run.
TEST_F(HttpExchangeTest, AnEndlessAnswerWaitsInTheConnectionWhileThisThreadIsBusy) {
    const qint64 limit = 1024 * 1024;
    struct Case {
        const char* name;
        qint64 maxBody;
        std::optional<QByteArray> body;
    };
    const Case cases[] = {
        {"small cap", limit, std::nullopt},
        {"the program's largest cap", 32 * limit, std::nullopt},
        {"a request with a body", limit, QByteArray(R"({"pin":"1234"})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FloodServer flood(256 * limit);
        HttpRequest request;
        request.url = QUrl(flood.url("/pull"));
        if (c.body) {
            request.method = "POST";
            request.body = c.body;
        }
        QCoro::Task<HttpOutcome> task = http.send(std::move(request), {2000ms, 10000ms, 60000ms, c.maxBody});
        ASSERT_TRUE(waitUntil([&] { return flood.written() > 0 || flood.ended(); }));
        // This thread takes nothing now; the server writes until the connection stops taking.
        flood.waitUntilStalled(500, 20000);
        // The cap, what Qt may hold besides it, and the kernel's socket buffers on both ends.
        EXPECT_LT(flood.written(), c.maxBody + 48 * limit);
        const HttpOutcome out = await(std::move(task));
        EXPECT_EQ(out.failure, HttpFailure::TooLarge);
        EXPECT_TRUE(out.body.isEmpty());
    }
}

TEST_F(HttpExchangeTest, NoAnswerIsRefusedOrTimedOut) {
    std::unique_ptr<StaffServer> gone = std::make_unique<StaffServer>();
    const QString goneUrl = gone->url("/x");
    gone.reset();
    EXPECT_EQ(get(goneUrl).failure, HttpFailure::Refused);

    server.on("GET", "/hang-up", ScriptedResponse::hangUp());
    EXPECT_EQ(get(server.url("/hang-up")).failure, HttpFailure::Refused);

    server.on("GET", "/silent", ScriptedResponse::noAnswer());
    EXPECT_EQ(get(server.url("/silent"), {2000ms, 150ms, 5000ms, 1024}).failure, HttpFailure::TimedOut);

    EXPECT_EQ(get(server.stalledBaseUrl() + "/x", {150ms, 30000ms, 30000ms, 1024}).failure, HttpFailure::TimedOut);
}

}  // namespace
