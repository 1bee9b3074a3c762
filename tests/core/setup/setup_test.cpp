/*
 * Checks how a terminal finds its server during setup: a typed address is normalised, a connection
 * code is split into server, branch and terminal, and the server's setup answer is fetched and
 * parsed. The two text parsers are covered by tables in which an empty optional means the text is
 * refused. The lookup runs against local servers that give scripted, endless or no answers, and
 * failureKind turns the exception into a kind and a status that can be compared.
 */
#include "core/setup/connection_code.h"
#include "core/setup/server_address.h"
#include "core/setup/setup_lookup.h"
#include "support/flood_server.h"
#include "support/hostile_json.h"
#include "support/await.h"
#include "support/staff_server.h"

#include <gtest/gtest.h>

using namespace qv;

// Outer spaces and all trailing slashes go, a missing scheme becomes https, and port and path
// stay: a port followed by two slashes ends at the port. Text with no host, with a space inside or
// with a scheme other than http or https is refused, including a port that has no host before it.
TEST(ServerAddress, Normalised) {
    struct Case {
        const char* text;
        std::optional<QString> normalised;
    };
    const Case cases[] = {
        {"pos.mirestaurante.hn", QStringLiteral("https://pos.mirestaurante.hn")},
        {"  https://pos.mirestaurante.hn/  ", QStringLiteral("https://pos.mirestaurante.hn")},
        {"http://192.168.1.20:8080//", QStringLiteral("http://192.168.1.20:8080")},
        {"https://pos.mirestaurante.hn/sucursal/norte/", QStringLiteral("https://pos.mirestaurante.hn/sucursal/norte")},
        {"HTTPS://Pos.MiRestaurante.hn", QStringLiteral("HTTPS://Pos.MiRestaurante.hn")},  // kept as typed
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"https://", std::nullopt},
        {"https://:8080", std::nullopt},
        {"ftp://pos.mirestaurante.hn", std::nullopt},
        {"https://pos mirestaurante.hn", std::nullopt},
    };
    for (const auto& k : cases) EXPECT_EQ(normalizeServer(QString::fromUtf8(k.text)), k.normalised) << k.text;
}

// A code has exactly four fields between bars. The leading word matches in any case, spaces around
// fields are dropped, the server is normalised like a typed address, and branch and terminal codes
// become capitals, so "norte" and "m2" give NORTE and M2.
TEST(ConnectionCode, Parsed) {
    struct Case {
        const char* text;
        std::optional<ConnectionCode> code;
    };
    // Shared by the tidy and the untidy row, which must give equal codes.
    const ConnectionCode central{QStringLiteral("https://pos.mirestaurante.hn"), QStringLiteral("CEN"), QStringLiteral("C1")};
    // A closing bar already makes a fifth, empty field and is refused, as is a blank branch or
    // terminal. A bare address is no code either.
    const Case cases[] = {
        {"QUENVIRA|https://pos.mirestaurante.hn|CEN|C1", central},
        {"  quenvira | pos.mirestaurante.hn/ | cen | c1  ", central},
        {"Quenvira|http://10.0.0.5:3000|norte|m2",
         ConnectionCode{QStringLiteral("http://10.0.0.5:3000"), QStringLiteral("NORTE"), QStringLiteral("M2")}},
        {"QUENVIRA|https://pos.mirestaurante.hn|CEN|C1|", std::nullopt},  // five fields
        {"QUENVIRA|https://pos.mirestaurante.hn|CEN", std::nullopt},
        {"QUENVIRA|https://pos.mirestaurante.hn| |C1", std::nullopt},
        {"QUENVIRA|https://pos.mirestaurante.hn|CEN|  ", std::nullopt},
        {"OTRO|https://pos.mirestaurante.hn|CEN|C1", std::nullopt},
        {"QUENVIRA|ftp://pos.mirestaurante.hn|CEN|C1", std::nullopt},
        {"https://pos.mirestaurante.hn", std::nullopt},
    };
    for (const auto& k : cases) EXPECT_EQ(ConnectionCode::tryParse(QString::fromUtf8(k.text)), k.code) << k.text;
}

TEST(SetupInfo, ReadFromTheAnswer) {
    // Leaves out the restaurant, the first branch's terminals and the last terminal's "connected",
    // to show which parts are optional.
    const auto info = SetupInfo::fromJson(parseJson(QByteArrayLiteral(
        R"({"branches":[{"code":"CEN","name":"Centro"},{"code":"NOR","name":"Norte","terminals":[{"code":"C1","name":"Caja 1","type":"caja","connected":true},{"code":"X","name":"Otra","type":"bar"}]}]})")));
    EXPECT_EQ(info.name, QStringLiteral("Quenvira"));
    // Stops the test on a wrong count, because the lines below index into the list.
    ASSERT_EQ(info.branches.size(), 2);
    EXPECT_TRUE(info.branches[0].terminals.isEmpty());
    EXPECT_EQ(info.branches[1].terminals[0], (SetupTerminal{"C1", "Caja 1", "caja", true}));
    // A missing "connected" reads as false, whereas a missing "type" makes the whole answer a
    // format error in the lookup table below.
    EXPECT_EQ(info.branches[1].terminals[1], (SetupTerminal{"X", "Otra", "bar", false}));
    // An empty list of branches is accepted; only a missing one, or one that is not a list, is
    // refused.
    EXPECT_EQ(SetupInfo::fromJson(parseJson(QByteArrayLiteral(R"({"restaurant":{"name":"La Ceiba"},"branches":[]})"))).name,
              QStringLiteral("La Ceiba"));
}

namespace {
// Writes the status only when a SetupLookupError is caught; any other exception passes through and
// fails the test.
SetupLookupError::Kind failureKind(SetupLookup& lookup, const QString& server, int* status = nullptr) {
    try {
        test::await(lookup.fetch(server));
    } catch (const SetupLookupError& e) {
        if (status) *status = e.status();
        return e.kind();
    }
    // FAIL() returns from a void function and cannot be used here. This marks the test as failed
    // and goes on, so the kind returned next cannot let a successful fetch pass, even where
    // Unreachable was expected.
    ADD_FAILURE() << "the lookup did not fail";
    return SetupLookupError::Kind::Unreachable;
}
}  // namespace

// Every way a server can fail to give a setup answer ends as one of the three failures.
TEST(SetupLookup, FailuresByAnswer) {
    using K = SetupLookupError::Kind;
    struct Case {
        const char* name;
        test::ScriptedResponse answer;
        K kind;
        // The HTTP status for ErrorStatus and 0 for the other two kinds, even when the server
        // answered 200 with an unusable body.
        int status;
    };
    // The status is judged before the body: 500 with text that is not JSON is ErrorStatus, while
    // the same sort of body under 200 is Format. A dropped connection and silence both count as
    // Unreachable.
    const Case cases[] = {
        {"not found", test::ScriptedResponse::message(404, QStringLiteral("No existe")), K::ErrorStatus, 404},
        {"server error", test::ScriptedResponse::raw(500, "oops"), K::ErrorStatus, 500},
        {"a web page", test::ScriptedResponse::raw(200, "<html><body>Hola</body></html>", "text/html"), K::Format, 0},
        {"empty body", test::ScriptedResponse::raw(200, ""), K::Format, 0},
        {"no branches", test::ScriptedResponse::json(Json{{"restaurant", {{"name", "X"}}}}), K::Format, 0},
        {"branches not a list", test::ScriptedResponse::json(Json{{"branches", "CEN"}}), K::Format, 0},
        {"a list, not an object", test::ScriptedResponse::json(Json::array({1, 2})), K::Format, 0},
        {"nested 100,000 levels deep", test::ScriptedResponse::raw(200, test::deeplyNestedDocument(), "application/json"),
         K::Format, 0},
        {"branch without code", test::ScriptedResponse::json(Json{{"branches", Json::array({Json{{"name", "Centro"}}})}}),
         K::Format, 0},
        {"terminal without type",
         test::ScriptedResponse::json(Json{{"branches", Json::array({Json{{"code", "CEN"},
                                                                          {"name", "Centro"},
                                                                          {"terminals", Json::array({Json{{"code", "C1"}, {"name", "Caja"}}})}}})}}),
         K::Format, 0},
        {"hang-up", test::ScriptedResponse::hangUp(), K::Unreachable, 0},
        {"no answer", test::ScriptedResponse::noAnswer(), K::Unreachable, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        test::StaffServer server;
        server.on("GET", QStringLiteral("/api/v1/setup"), k.answer);
        // Short limits, so that the row without an answer ends quickly.
        SetupLookup lookup(SetupLookup::Timeouts{std::chrono::milliseconds(1000), std::chrono::milliseconds(300)});
        int status = 0;
        EXPECT_EQ(failureKind(lookup, server.baseUrl(), &status), k.kind);
        EXPECT_EQ(status, k.status);
    }
}

// A setup address that never stops answering gives no setup answer, and is cut off at the cap.
TEST(SetupLookup, AnEndlessAnswerIsAFormatError) {
    test::FloodServer flood;
    SetupLookup lookup(SetupLookup::Timeouts{std::chrono::milliseconds(2000), std::chrono::milliseconds(5000)});
    // Format, not Unreachable, because the server was reached and did send data.
    EXPECT_EQ(failureKind(lookup, flood.url(QString())), SetupLookupError::Kind::Format);
    // Measured on the sending side, where data still in socket buffers may count too, so this is a
    // loose upper bound of 64 MiB and not the exact cap.
    EXPECT_LT(flood.written(), 64LL * 1024 * 1024);
}

// Setup happens before anyone has signed in, so the request must carry no credentials, and one
// plain GET without a query has to be enough.
TEST(SetupLookup, ReadsTheAnswerWithoutAuthorisation) {
    test::StaffServer server;
    server.on("GET", QStringLiteral("/api/v1/setup"),
              test::ScriptedResponse::json(Json{{"branches", Json::array({Json{{"code", "CEN"}, {"name", "Centro"}}})}}));
    SetupLookup lookup;
    const SetupInfo info = test::await(lookup.fetch(server.baseUrl()));
    ASSERT_EQ(info.branches.size(), 1);
    const auto requests = server.requestsTo("GET", QStringLiteral("/api/v1/setup"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_FALSE(requests[0].header("Authorization").has_value());
    EXPECT_EQ(requests[0].header("Accept"), QByteArray("application/json"));
    EXPECT_FALSE(requests[0].hasQuery);
}

TEST(SetupLookup, RefusedConnectionIsUnreachable) {
    // Declared outside the block so that the number outlives the server.
    quint16 port;
    {
        // Takes a port that was really free and gives it up at the end of the block, leaving
        // nothing listening there, so the connection is refused at once instead of running into a
        // time-out.
        test::StaffServer gone;
        port = gone.port();
    }
    SetupLookup lookup;
    EXPECT_EQ(failureKind(lookup, QStringLiteral("http://127.0.0.1:%1").arg(port)), SetupLookupError::Kind::Unreachable);
}
