/*
 * Drives the HTTP client of the sync API against a scripted server and checks both ends of an
 * exchange: the request the server recorded and the value or exception the caller gets. A test
 * scripts an answer, awaits a call, then reads the recorded requests. The client fetches address
 * and token through small coroutines that point into the fixture, so a test changes them by
 * assigning to a member. Failures of the JSON calls are kept apart by kind: an ApiException marked
 * offline when no complete answer came in time, one not marked offline when the server answered
 * badly, and a JsonTypeError when a success body has the wrong shape.
 */
#include "core/data/remote/api_exception.h"
#include "core/data/remote/http_sync_api.h"
#include "support/flood_server.h"
#include "support/api_error.h"
#include "support/hostile_json.h"
#include "support/await.h"
#include "support/staff_server.h"
#include "support/stream_server.h"
#include "support/wait.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <memory>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

// Gives a test its own server, a signed-in client and the two settings that client reads. Member
// order matters: serverUrl is initialised from server, and api comes last because its readers hold
// pointers to serverUrl and token. Destruction runs the other way, so the client goes before the
// things it points at.
class HttpSyncApiTest : public ::testing::Test {
protected:
    // Wraps a member as the coroutine the client calls to get a setting. The pointer is captured,
    // not the text, so an assignment to serverUrl or token takes effect on the next read without
    // building a new client. The optional pointed at must outlive the client.
    HttpSyncApi::TextReader reader(std::optional<QString>* value) {
        // A copy: QCoro 0.8 moves from an lvalue given to co_return.
        return [value]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(*value); };
    }
    // The two durations are the connect and the receive time-out, in that order. Tests that need
    // other limits assign the result to api; the readers point at the same members, so the new
    // client sees the same address and token.
    std::unique_ptr<HttpSyncApi> makeApi(HttpSyncApi::Timeouts timeouts = {2000ms, 2000ms}) {
        return std::make_unique<HttpSyncApi>(reader(&serverUrl), reader(&token), timeouts);
    }

    StaffServer server;
    std::optional<QString> serverUrl = server.baseUrl();
    // An optional without a value means not signed in. An empty text is still a token and is sent
    // as one.
    std::optional<QString> token = QStringLiteral("tok-123");
    std::unique_ptr<HttpSyncApi> api = makeApi();
};

// One row of the request table: a call and the exact request that must come out of it.
struct EndpointCase {
    const char* name;
    std::function<void(HttpSyncApi&)> call;
    QByteArray method;
    // Path and query as written on the wire, with their percent-encoding, so a row also fixes how
    // a value is escaped.
    QByteArray target;
    std::optional<QByteArray> body;  // exact JSON text; nothing for a request without body
    // When false, the Authorization header must be missing altogether, not merely empty.
    bool authorized;
};

// Compares raw target and body text rather than decoded values. That catches changes a decoded
// comparison would let through: which characters are escaped, the order of the keys and the way
// numbers are written.
TEST_F(HttpSyncApiTest, EveryEndpointSendsItsRequest) {
    // The sign-in and download rows capture this by reference, because those calls take an address
    // from the caller instead of the stored one. It is declared before the table so that it
    // outlives the lambdas.
    const QString base = server.baseUrl();
    // Gift card and coupon codes are trimmed and then escaped as a single path segment: "  GC/1
    // 2+3  " becomes GC%2F1%202%2B3, so the slash cannot split the path. The customer search is
    // not trimmed, and " ana+1/b " keeps its outer spaces as %20. A plus is written as %2B in both
    // places, since a bare one in a query is commonly read as a space.
    const std::vector<EndpointCase> cases = {
        {"sign-in",
         [&](HttpSyncApi& a) { await(a.loginWithPin(base, "SUC1", "0042", "C1")); },
         "POST", "/api/v1/auth/pin", R"({"branch_code":"SUC1","terminal_code":"C1","pin":"0042"})", false},
        {"push",
         [](HttpSyncApi& a) {
             // The operation must pass through unchanged: "b" stays ahead of "a" and 2.0 keeps its
             // decimal, so neither sorting the keys nor turning the number into an integer is
             // allowed.
             await(a.push({Json::parse(R"({"op_id":"01a","type":"order.open","payload":{"b":1,"a":2.0}})")}));
         },
         "POST", "/api/v1/staff/sync/push", R"({"ops":[{"op_id":"01a","type":"order.open","payload":{"b":1,"a":2.0}}]})",
         true},
        {"pull", [](HttpSyncApi& a) { await(a.pull(std::nullopt)); }, "GET", "/api/v1/staff/sync/pull", std::nullopt, true},
        {"gift card", [](HttpSyncApi& a) { await(a.giftCard("  GC/1 2+3  ")); }, "GET",
         "/api/v1/staff/gift-cards/GC%2F1%202%2B3", std::nullopt, true},
        {"coupon", [](HttpSyncApi& a) { await(a.coupon(" VERANO+10 ")); }, "GET", "/api/v1/staff/coupons/VERANO%2B10",
         std::nullopt, true},
        {"customers", [](HttpSyncApi& a) { await(a.customers(" ana+1/b ")); }, "GET",
         "/api/v1/staff/customers?q=%20ana%2B1%2Fb%20", std::nullopt, true},
        {"driver position", [](HttpSyncApi& a) { await(a.reportLocation(14.0818, -87.2068)); }, "POST",
         "/api/v1/staff/driver/location", R"({"latitude":14.0818,"longitude":-87.2068})", true},
        {"channel auth", [](HttpSyncApi& a) { await(a.authorizeChannel("123.456", "private-branch.1")); }, "POST",
         "/api/broadcasting/auth", R"({"socket_id":"123.456","channel_name":"private-branch.1"})", true},
        {"download", [&](HttpSyncApi& a) { await(a.download(base + "/files/logo.png?v=2")); }, "GET",
         "/files/logo.png?v=2", std::nullopt, false},
    };
    // Registered by path alone, though the call adds ?v=2: the query takes no part in the match.
    // The other rows rely on what the server answers without a script.
    server.on("GET", "/files/logo.png", ScriptedResponse::raw(200, "PNG", "image/png"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the request of the previous row, so the count of one below also shows that a call
        // sends nothing extra.
        server.clearRequests();
        c.call(*api);
        // An assertion that ends the test, because the next line takes a reference to the first
        // element and needs it to exist.
        ASSERT_EQ(server.requests().size(), 1);
        const RecordedRequest& r = server.requests().first();
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.target, c.target);
        EXPECT_EQ(r.header("Accept"), QByteArray("application/json"));
        if (c.authorized) {
            EXPECT_EQ(r.header("Authorization"), QByteArray("Bearer tok-123"));
        } else {
            EXPECT_FALSE(r.header("Authorization").has_value());
        }
        if (c.body) {
            EXPECT_EQ(r.body, *c.body);
            EXPECT_EQ(r.header("Content-Type"), QByteArray("application/json"));
        } else {
            EXPECT_TRUE(r.body.isEmpty());
        }
    }
}

// Looks at the same escaping from the receiving end: what the server decodes must equal what the
// caller passed. The outer spaces survive in the search but not in the gift card code, and the
// non-ASCII letter has to make the round trip too.
TEST_F(HttpSyncApiTest, EncodedValuesReachTheServerAsSent) {
    await(api->customers(QStringLiteral(" a+b c/d ñ ")));
    await(api->giftCard(QStringLiteral(" x/y+z w ")));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].queryValue("q"), QStringLiteral(" a+b c/d ñ "));
    // This is the decoded path, so the escaped slash shows up as a plain one here although it was
    // sent as %2F.
    EXPECT_EQ(server.requests()[1].path, QStringLiteral("/api/v1/staff/gift-cards/x/y+z w"));
}

// The cursor is given per call, while the hub address is state of the client: set once, it goes
// with later pulls until it is cleared. When neither is present the question mark has to go as
// well, and when both are, the cursor comes first.
TEST_F(HttpSyncApiTest, PullCarriesCursorAndHubAddressOnlyWhenSet) {
    await(api->pull(std::nullopt));
    await(api->pull(QStringLiteral("2024-05-01T10:00:00+00:00")));
    api->setHubAddress(QStringLiteral("192.168.1.20:8765"));
    await(api->pull(std::nullopt));
    await(api->pull(QStringLiteral("c 1")));
    api->setHubAddress(std::nullopt);
    await(api->pull(std::nullopt));

    // In call order: nothing, cursor, hub address, both, and nothing again after the hub address
    // was cleared.
    const auto& rs = server.requests();
    ASSERT_EQ(rs.size(), 5);
    EXPECT_FALSE(rs[0].hasQuery);
    // The plus of the time zone becomes %2B. Left bare, it could be decoded as a space and the
    // server would get a different cursor from the one it handed out.
    EXPECT_EQ(rs[1].rawQuery, "cursor=2024-05-01T10%3A00%3A00%2B00%3A00");
    EXPECT_EQ(rs[1].queryValue("cursor"), QStringLiteral("2024-05-01T10:00:00+00:00"));
    EXPECT_EQ(rs[2].rawQuery, "hub_address=192.168.1.20%3A8765");
    EXPECT_EQ(rs[3].rawQuery, "cursor=c%201&hub_address=192.168.1.20%3A8765");
    EXPECT_FALSE(rs[4].hasQuery);
}

// An address reaches the client in two ways, from the stored setting and as an argument of the
// sign-in, and both must be cleaned. Otherwise a base ending in "//" joined to "/api/v1" would
// give a path that starts with three slashes.
TEST_F(HttpSyncApiTest, BaseAddressIsTrimmedAndLosesTrailingSlashes) {
    serverUrl = QStringLiteral("  ") + server.baseUrl() + QStringLiteral("//  ");
    await(api->customers("x"));
    await(api->loginWithPin(QStringLiteral(" ") + server.baseUrl() + QStringLiteral("/// "), "B", "1", "T"));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].rawPath, "/api/v1/staff/customers");
    EXPECT_EQ(server.requests()[1].rawPath, "/api/v1/auth/pin");
    // The slashes at the end go but the path before them stays, so a server that lives under /pos
    // keeps its prefix.
    EXPECT_EQ(HttpSyncApi::cleanBaseUrl(" http://h:1/pos/// "), "http://h:1/pos");
}

// A missing address or token is noticed before a request is made. The error therefore has no
// status and is not offline either: it tells the user to sign in, whereas an offline error would
// suggest waiting for the network.
TEST_F(HttpSyncApiTest, AuthorisedCallsNeedAddressAndToken) {
    struct Case {
        std::optional<QString> url;
        std::optional<QString> token;
    };
    for (const Case& c : {Case{std::nullopt, "t"}, Case{server.baseUrl(), std::nullopt}, Case{std::nullopt, std::nullopt}}) {
        serverUrl = c.url;
        token = c.token;
        const ApiException e = apiError(api->pull(std::nullopt));
        EXPECT_EQ(e.message(), QStringLiteral("Esta terminal no ha iniciado sesión."));
        EXPECT_FALSE(e.offline());
        EXPECT_FALSE(e.statusCode().has_value());
    }
    EXPECT_TRUE(server.requests().isEmpty());

    serverUrl = server.baseUrl();
    // This gives an optional that holds an empty text, which is not the same as no token. The call
    // goes ahead and sends the bearer prefix with nothing after it.
    token = QString();
    await(api->pull(std::nullopt));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].header("Authorization"), QByteArray("Bearer "));
}

// The server's text is used when the body is a JSON object whose "message" is a text. The number,
// the array, the web page and the empty body fall back to a generic text with the status in it. A
// 500 or 502 is still an answer, so it does not count as offline.
TEST_F(HttpSyncApiTest, ErrorAnswersCarryServerMessageOrGenericText) {
    struct Case {
        const char* name;
        ScriptedResponse response;
        QString message;
        int status;
    };
    const std::vector<Case> cases = {
        {"json message", ScriptedResponse::message(422, "El cupón ya se usó."), "El cupón ya se usó.", 422},
        {"numeric message", ScriptedResponse::json(Json::parse(R"({"message": 5})"), 422),
         "El servidor respondió con un error (422).", 422},
        {"array body", ScriptedResponse::json(Json::parse(R"(["x"])"), 422), "El servidor respondió con un error (422).",
         422},
        {"web page", ScriptedResponse::raw(502, "<html>Bad gateway</html>", "text/html"),
         "El servidor respondió con un error (502).", 502},
        {"empty body", ScriptedResponse::raw(401, ""), "El servidor respondió con un error (401).", 401},
        {"server error message", ScriptedResponse::message(500, "Falla interna"), "Falla interna", 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Queues one answer for the coupon call below, which uses it up, so nothing carries over
        // into the next row. The star stands for the code at the end of the path.
        server.once("GET", "/api/v1/staff/coupons/*", c.response);
        const ApiException e = apiError(api->coupon("X"));
        EXPECT_EQ(e.message(), c.message);
        EXPECT_FALSE(e.offline());
        // An optional without a value compares unequal to a number, so this also requires the
        // status to be present.
        EXPECT_EQ(e.statusCode(), c.status);
    }
    // The sign-in maps error answers the same way.
    server.once("POST", "/api/v1/auth/pin", ScriptedResponse::message(401, "PIN incorrecto."));
    const ApiException e = apiError(api->loginWithPin(server.baseUrl(), "B", "1", "T"));
    EXPECT_EQ(e.message(), QStringLiteral("PIN incorrecto."));
    EXPECT_EQ(e.statusCode(), 401);
}

TEST_F(HttpSyncApiTest, NoAnswerIsOffline) {
    // Whatever went wrong underneath, the caller sees one fixed text, the offline flag and no
    // status.
    auto expectOffline = [](const ApiException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Sin conexión con el servidor."));
        EXPECT_TRUE(e.offline());
        EXPECT_FALSE(e.statusCode().has_value());
    };
    // Nobody listens on the port any more.
    {
        // Created just to obtain a port and destroyed at the end of the block, which leaves an
        // address that is well formed but dead. serverUrl keeps its own copy of the text.
        auto gone = std::make_unique<StaffServer>();
        serverUrl = gone->baseUrl();
    }
    expectOffline(apiError(api->pull(std::nullopt)));
    expectOffline(apiError(api->loginWithPin(*serverUrl, "B", "1", "T")));

    // The server closes the connection without answering.
    serverUrl = server.baseUrl();
    server.on("GET", "/api/v1/staff/sync/pull", ScriptedResponse::hangUp());
    expectOffline(apiError(api->pull(std::nullopt)));
}

// The client never sends a request a second time by itself, even when the connection drops
// before any answer: a sign-in or a push must reach the server at most once per call.
TEST_F(HttpSyncApiTest, ADroppedRequestWithABodyIsNotSentAgain) {
    const QString base = server.baseUrl();
    // These are the calls that send a POST body. The GET calls are left out, as repeating a read
    // changes nothing on the server.
    const std::vector<std::tuple<const char*, QString, std::function<void()>>> cases = {
        {"sign-in", "/api/v1/auth/pin", [&] { await(api->loginWithPin(base, "B", "0042", "T")); }},
        {"push", "/api/v1/staff/sync/push", [&] { await(api->push({Json::parse(R"({"op_id":"a"})")})); }},
        {"driver position", "/api/v1/staff/driver/location", [&] { await(api->reportLocation(1.5, 2.5)); }},
        {"channel auth", "/api/broadcasting/auth", [&] { await(api->authorizeChannel("1.2", "private-x")); }},
    };
    for (const auto& [name, path, call] : cases) {
        SCOPED_TRACE(name);
        // A call that works first, so the next one goes over a pooled connection too.
        call();
        // Stays in force until the scripts are reset, so a second attempt would be dropped as well
        // and would still be recorded.
        server.on("POST", path, ScriptedResponse::hangUp());
        // Cleared after the warm-up call, so the count at the end covers the dropped request and
        // the final answered one. A silent resend would make it three.
        server.clearRequests();
        try {
            call();
            ADD_FAILURE() << "expected an ApiException";
        } catch (const ApiException& e) {
            EXPECT_TRUE(e.offline());
        }
        // One more call, answered: a second sending of the dropped one would have come before it.
        server.resetScripts();
        call();
        EXPECT_EQ(server.requestsTo("POST", path).size(), 2);
    }

    // A body still goes out whole when the answer comes after the connect time-out.
    api = makeApi({100ms, 1500ms});
    server.resetScripts();
    // The answer comes after 300 ms, three times the connect limit of 100 ms but well inside the
    // receive limit of 1500 ms. The connect timer must therefore have stopped once the connection
    // stood.
    server.once("POST", "/api/broadcasting/auth", ScriptedResponse::json(Json::parse(R"({"auth":"k:s"})")).after(300));
    EXPECT_EQ(await(api->authorizeChannel("1.2", "private-x")), "k:s");
    EXPECT_EQ(server.requests().last().body, R"({"socket_id":"1.2","channel_name":"private-x"})");
}

// Without a complete answer inside the 150 ms limit the call counts as unanswered, even if part of
// the body has already arrived. The late answer comes after 1500 ms, ten times the limit, which
// leaves a wide margin on a slow machine.
TEST_F(HttpSyncApiTest, ReceiveTimeOutMeansOffline) {
    api = makeApi({2000ms, 150ms});
    const std::vector<std::pair<const char*, ScriptedResponse>> cases = {
        {"silent server", ScriptedResponse::noAnswer()},
        {"answer too late", ScriptedResponse::json(Json::object()).after(1500)},
        {"answer stops halfway", ScriptedResponse::truncated(Json::parse(R"({"customers": [1, 2, 3, 4]})"))},
    };
    for (const auto& [name, response] : cases) {
        SCOPED_TRACE(name);
        server.once("GET", "/api/v1/staff/customers", response);
        const ApiException e = apiError(api->customers("x"));
        EXPECT_TRUE(e.offline());
        EXPECT_EQ(e.message(), QStringLiteral("Sin conexión con el servidor."));
    }
    // A slow answer within the time-out is fine, and so is one slower than the connect time-out.
    api = makeApi({100ms, 1500ms});
    server.once("GET", "/api/v1/staff/customers", ScriptedResponse::json(Json::parse(R"({"customers": [1]})")).after(300));
    EXPECT_EQ(await(api->customers("x"))["customers"].size(), 1u);
}

TEST_F(HttpSyncApiTest, ConnectTimeOutMeansOffline) {
    // The connection attempt has to hang here. A refused one would give the same offline error and
    // leave the timer untested.
    serverUrl = server.stalledBaseUrl();
    // The receive time-out is longer than any run of the suite: only the connect timer can end
    // the wait.
    api = makeApi({150ms, std::chrono::milliseconds(std::chrono::hours(1))});
    QElapsedTimer clock;
    clock.start();
    const ApiException e = apiError(api->pull(std::nullopt));
    EXPECT_TRUE(e.offline());
    EXPECT_EQ(e.message(), QStringLiteral("Sin conexión con el servidor."));
    // The bound is the receive limit of one hour and not a value near 150 ms: it tells which timer
    // ended the wait without depending on the speed of the machine.
    EXPECT_LT(clock.elapsed(), std::chrono::milliseconds(std::chrono::hours(1)).count());
}

// A server that answers with a redirect gets an error: the token never goes to the other
// origin, and the sign-in does not succeed on the other origin's answer.
TEST_F(HttpSyncApiTest, RedirectsAreErrorAnswers) {
    // A second server that knows the same paths, so a followed redirect would get an answer there
    // and look like a success to the caller.
    StaffServer elsewhere;
    // Clients commonly turn a redirected POST into a GET on 302, while 307 keeps method and body,
    // which would hand the PIN to the other origin. Both have to stop at the first server.
    for (int status : {302, 307}) {
        SCOPED_TRACE(status);
        for (const auto& [method, path] : {std::pair<QByteArray, QString>{"GET", "/api/v1/staff/sync/pull"},
                                           std::pair<QByteArray, QString>{"POST", "/api/v1/auth/pin"}}) {
            ScriptedResponse moved = ScriptedResponse::raw(status, "");
            moved.headers = {{"Location", elsewhere.url(path).toUtf8()}};
            server.once(method, path, moved);
        }
        const ApiException pullError = apiError(api->pull(std::nullopt));
        EXPECT_EQ(pullError.statusCode(), status);
        EXPECT_FALSE(pullError.offline());
        const ApiException signInError = apiError(api->loginWithPin(server.baseUrl(), "B", "0042", "T"));
        EXPECT_EQ(signInError.statusCode(), status);
    }
    // Two calls for each of the two statuses, and no extra request from following a redirect.
    EXPECT_EQ(server.requests().size(), 4);
    // A call of its own to the other origin: a followed redirect would have reached it first.
    serverUrl = elsewhere.baseUrl();
    // Whether this call succeeds does not matter, only that it arrives. With a single request
    // recorded afterwards, there was none before it.
    try {
        (void)await(api->pull(std::nullopt));
    } catch (const ApiException&) {
    }
    ASSERT_EQ(elsewhere.requests().size(), 1);
    EXPECT_EQ(elsewhere.requests()[0].path, QStringLiteral("/api/v1/staff/sync/pull"));
}

// A body still on its way when the total limit runs out is treated like no answer: the error is
// offline although bytes did arrive.
TEST_F(HttpSyncApiTest, ATricklingAnswerTimesOutAtTheDeadline) {
    StreamServer trickle;
    trickle.setScript({StreamServer::head(200, {"Content-Type: application/json", "Content-Length: 2000"}), " ", 2000, 10});
    serverUrl = trickle.url("");
    HttpSyncApi::Timeouts limits(2000ms, 1000ms);
    // Limits the call as a whole. At 300 ms it is shorter than the connect and receive limits of
    // 2000 and 1000 ms, so it is the one that has to end a body that keeps coming in small pieces.
    limits.total = 300ms;
    api = makeApi(limits);
    const ApiException e = apiError(api->pull(std::nullopt));
    EXPECT_TRUE(e.offline());
    EXPECT_EQ(e.message(), QStringLiteral("Sin conexión con el servidor."));
}

// A body that is too large has an error text of its own and is not offline, because the server was
// reached and trying again later would bring the same answer.
TEST_F(HttpSyncApiTest, AnAnswerOverTheSizeLimitIsRefused) {
    HttpSyncApi::Timeouts limits(2000ms, 2000ms);
    limits.maxBody = 100 * 1024;
    api = makeApi(limits);
    Json big = StaffServer::defaultPullAnswer();
    // The padding alone is 100 * 1024 = 102400 bytes, exactly the limit, so the JSON around it
    // pushes the body over. The rest is a normal pull answer, which leaves the size as the only
    // reason to refuse it.
    big["padding"] = std::string(limits.maxBody, 'p');
    server.once("GET", "/api/v1/staff/sync/pull", ScriptedResponse::json(big));
    const ApiException e = apiError(api->pull(std::nullopt));
    EXPECT_FALSE(e.offline());
    EXPECT_EQ(e.message(), QStringLiteral("La respuesta del servidor es demasiado grande."));
}

// A server that never stops answering is cut off at the cap, as a whole answer that is too large.
TEST_F(HttpSyncApiTest, AnEndlessAnswerIsRefusedAtTheCap) {
    // Five seconds give the data time to reach the cap of 1 MiB first. If the time-out struck
    // before that, the error would be offline and the checks below would fail.
    HttpSyncApi::Timeouts limits(2000ms, 5000ms);
    limits.maxBody = 1024 * 1024;
    // The flag selects the call, false for the pull and true for the sign-in, since both have to
    // apply the cap.
    for (const bool errorAnswer : {false, true}) {
        SCOPED_TRACE(errorAnswer ? "sign-in" : "pull");
        // A new server for each round, so that written() does not include the bytes of the round
        // before.
        FloodServer flood;
        serverUrl = flood.url(QString());
        api = makeApi(limits);
        const ApiException e = errorAnswer ? apiError(api->loginWithPin(*serverUrl, "B", "1", "T"))
                                           : apiError(api->pull(std::nullopt));
        EXPECT_FALSE(e.offline());
        EXPECT_EQ(e.message(), QStringLiteral("La respuesta del servidor es demasiado grande."));
        // The server can write more than the client takes in, because socket buffers fill up in
        // between. The bound is therefore loose, 64 MiB for a cap of 1 MiB, and shows that the
        // sending was cut off.
        EXPECT_LT(flood.written(), 64 * limits.maxBody);
    }
}

// Results keep the order of the answer, so a caller has to match them to its operations by op_id.
// The flag is true for "aplicada" alone; a duplicate gives false just like a refusal. An "error"
// that is null and one that is absent both read as no text.
TEST_F(HttpSyncApiTest, PushResultsAreReadInAnswerOrder) {
    server.once("POST", "/api/v1/staff/sync/push", ScriptedResponse::json(Json::parse(R"({"results": [
        {"op_id": "b", "status": "aplicada", "error": null},
        {"op_id": "a", "status": "rechazada", "error": "Pedido cerrado"},
        {"op_id": "c", "status": "duplicada"}
    ]})")));
    const QList<PushResult> results = await(api->push({}));
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[0], (PushResult{"b", true, std::nullopt}));
    EXPECT_EQ(results[1], (PushResult{"a", false, QStringLiteral("Pedido cerrado")}));
    EXPECT_EQ(results[2], (PushResult{"c", false, std::nullopt}));
    // An empty list is not skipped: the request still goes out, with an empty array.
    EXPECT_EQ(server.requests()[0].body, R"({"ops":[]})");

    // A success answer without "results" is a type error, not an ApiException.
    server.once("POST", "/api/v1/staff/sync/push", ScriptedResponse::json(Json::object()));
    EXPECT_THROW(await(api->push({})), JsonTypeError);
    // A number in the place of a text is refused, not converted.
    server.once("POST", "/api/v1/staff/sync/push", ScriptedResponse::json(Json::parse(R"({"results": [{"op_id": 4}]})")));
    EXPECT_THROW(await(api->push({})), JsonTypeError);
}

// Checks a full answer field by field, then changes one spot at a time to sort the fields into
// those that may be missing and those that may not. Without realtime settings or a role the
// sign-in still succeeds.
TEST_F(HttpSyncApiTest, SignInAnswerIsRead) {
    const LoginResult full = await(api->loginWithPin(server.baseUrl(), "B", "1", "T"));
    EXPECT_EQ(full.token, "test-token");
    EXPECT_EQ(full.userId, 7);
    EXPECT_EQ(full.userName, QStringLiteral("Ana López"));
    EXPECT_EQ(full.role, "mesero");
    EXPECT_EQ(full.branchName, "Centro");
    EXPECT_EQ(full.branchId, 1);
    EXPECT_EQ(full.terminalCode, "C1");
    EXPECT_EQ(full.nextOrderNumber, 1);
    EXPECT_FALSE(full.tableId.has_value());
    EXPECT_EQ(full.realtime, (RealtimeSettings{"app-key", 6001, "ws"}));

    struct Case {
        const char* name;
        // Edits a fresh copy of the default answer in place, so a case differs from a good answer
        // in a single spot.
        std::function<void(Json&)> change;
        bool hasRealtime;
        QString role;
    };
    const std::vector<Case> cases = {
        {"realtime null", [](Json& j) { j["realtime"] = nullptr; }, false, "mesero"},
        {"realtime absent", [](Json& j) { j.erase("realtime"); }, false, "mesero"},
        {"realtime a text", [](Json& j) { j["realtime"] = "ws://x"; }, false, "mesero"},
        {"role null", [](Json& j) { j["user"]["role"] = nullptr; }, true, ""},
        {"role absent", [](Json& j) { j["user"].erase("role"); }, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json answer = StaffServer::defaultLoginAnswer();
        c.change(answer);
        server.once("POST", "/api/v1/auth/pin", ScriptedResponse::json(answer));
        const LoginResult r = await(api->loginWithPin(server.baseUrl(), "B", "1", "T"));
        EXPECT_EQ(r.realtime.has_value(), c.hasRealtime);
        EXPECT_EQ(r.role, c.role);
    }

    // Parts the sign-in cannot do without. The id "7" is a text and is not turned into a number. A
    // realtime object without its port fails the whole sign-in, while a realtime value that is no
    // object at all, as in the table above, counts as absent.
    const std::vector<std::function<void(Json&)>> broken = {
        [](Json& j) { j.erase("token"); },
        [](Json& j) { j.erase("terminal"); },
        [](Json& j) { j["user"]["id"] = "7"; },
        [](Json& j) { j["terminal"]["next_order_number"] = nullptr; },
        [](Json& j) { j["realtime"].erase("port"); },
    };
    for (const auto& change : broken) {
        Json answer = StaffServer::defaultLoginAnswer();
        change(answer);
        server.once("POST", "/api/v1/auth/pin", ScriptedResponse::json(answer));
        EXPECT_THROW(await(api->loginWithPin(server.baseUrl(), "B", "1", "T")), JsonTypeError);
    }
}

TEST_F(HttpSyncApiTest, SuccessAnswersThatAreNotJsonObjectsFail) {
    // A page with status 200 is what a network's login portal may send in place of the server. It
    // must fail, but as an answered call and not as offline.
    server.once("GET", "/api/v1/staff/customers", ScriptedResponse::raw(200, "<html>portal</html>", "text/html"));
    const ApiException e = apiError(api->customers("x"));
    EXPECT_FALSE(e.offline());
    // An empty success body reads as an empty object.
    server.once("GET", "/api/v1/staff/customers", ScriptedResponse::raw(204, ""));
    EXPECT_EQ(await(api->customers("x")), Json::object());
    // The driver position ignores whatever body comes back.
    server.once("POST", "/api/v1/staff/driver/location", ScriptedResponse::raw(200, "ok"));
    // The text "ok" is not JSON, so a call that tried to parse it would throw here.
    await(api->reportLocation(1, 2));
    // "auth" must be a text.
    server.once("POST", "/api/broadcasting/auth", ScriptedResponse::json(Json::parse(R"({"auth": 1})")));
    EXPECT_THROW(await(api->authorizeChannel("1.2", "c")), JsonTypeError);
}

// A deeply nested answer is refused before it is built, as a success and as an error answer, and
// the process lives on to make the next call.
TEST_F(HttpSyncApiTest, DeeplyNestedAnswersAreRefused) {
    const QByteArray deep = deeplyNestedDocument();
    struct Case {
        const char* name;
        QByteArray method;
        QString path;
        int status;
        // Task<void> lets calls with different result types share one signature. The lambdas
        // capture nothing and take the address by value, so it lives in the coroutine frame for as
        // long as the call is suspended.
        std::function<QCoro::Task<void>(HttpSyncApi&, QString)> call;
        QString message;
    };
    const QString unreadable = QStringLiteral("El servidor dio una respuesta que no se pudo leer.");
    // With a success status the unreadable body is itself the error. With an error status the body
    // could have supplied no more than a message, so refusing to read it leads to the generic text
    // and the status is still reported.
    const std::vector<Case> cases = {
        {"pull", "GET", "/api/v1/staff/sync/pull", 200,
         [](HttpSyncApi& a, QString) -> QCoro::Task<void> { co_await a.pull(std::nullopt); }, unreadable},
        {"customers", "GET", "/api/v1/staff/customers", 200,
         [](HttpSyncApi& a, QString) -> QCoro::Task<void> { co_await a.customers("x"); }, unreadable},
        {"error body of a pull", "GET", "/api/v1/staff/sync/pull", 422,
         [](HttpSyncApi& a, QString) -> QCoro::Task<void> { co_await a.pull(std::nullopt); },
         QStringLiteral("El servidor respondió con un error (422).")},
        {"error body of the sign-in", "POST", "/api/v1/auth/pin", 401,
         [](HttpSyncApi& a, QString base) -> QCoro::Task<void> { co_await a.loginWithPin(base, "B", "1", "T"); },
         QStringLiteral("El servidor respondió con un error (401).")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.once(c.method, c.path, ScriptedResponse::raw(c.status, deep, "application/json"));
        const ApiException e = apiError(c.call(*api, server.baseUrl()));
        EXPECT_EQ(e.message(), c.message);
        EXPECT_FALSE(e.offline());
    }
    // Made with the same client, which shows that the refusals left it usable.
    EXPECT_NO_THROW(await(api->pull(std::nullopt)));
}

// A download hands over the bytes as they came, sends no token and lets the underlying error
// through, so callers cannot rely on catching ApiException here.
TEST_F(HttpSyncApiTest, DownloadGivesRawBytesAndLeavesErrorsUnmapped) {
    // The length is given because the data holds a zero byte: 0x89, P, N, G, 0 and 1 make six
    // bytes. Without it the array would stop at the zero and keep four.
    const QString logo = server.serveDownload("/files/a.png", QByteArray("\x89PNG\0\1", 6));
    server.on("GET", "/files/empty.png", ScriptedResponse::raw(200, ""));
    EXPECT_EQ(await(api->download(logo)), QByteArray("\x89PNG\0\1", 6));
    EXPECT_TRUE(await(api->download(server.url("/files/empty.png"))).isEmpty());

    // Not found, or no answer: an error that is not an ApiException.
    bool mapped = false;
    // The handler for ApiException stands first, so that it gets to set the flag before the
    // general one can take the exception.
    try {
        await(api->download(server.url("/files/missing.png")));
        ADD_FAILURE() << "expected an error";
    } catch (const ApiException&) {
        mapped = true;
    } catch (const std::exception&) {
    }
    EXPECT_FALSE(mapped);
    // Covers the failed download as well as the two that worked.
    for (const auto& r : server.requests()) EXPECT_FALSE(r.header("Authorization").has_value());
}

}  // namespace

// A pull sent right after a push reuses the pooled connection; it must get its answer.
TEST_F(HttpSyncApiTest, APullRightAfterAPushIsAnswered) {
    // Five rounds over one client, because trouble with a reused connection depends on timing and
    // may spare the first round.
    for (int i = 0; i < 5; ++i) {
        // Both answers are queued before the push, so nothing stands between its end and the start
        // of the pull.
        server.once("POST", "/api/v1/staff/sync/push", ScriptedResponse::json(Json::parse(R"({"results": []})")));
        server.once("GET", "/api/v1/staff/sync/pull", ScriptedResponse::json(Json::parse(R"({"cursor": "c"})")));
        EXPECT_TRUE(await(api->push({})).isEmpty());
        EXPECT_EQ(await(api->pull(std::nullopt)).value("cursor", ""), "c") << "round " << i;
    }
}
