/*
 * Drives the scripted staff server through the real HTTP client, so each rule is checked on an
 * answer that came back from a request. The fixture points the client at the server's own address,
 * and a helper turns a coupon answer or a refusal into one string. The tests cover which script
 * wins, what an unscripted path gets and what is logged.
 */
#include "core/data/remote/api_exception.h"
#include "support/await.h"
#include "core/data/remote/http_sync_api.h"
#include "support/staff_server.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// The double is shared by the sync and hub tests; these pin down its scripting rules.
class StaffServerTest : public ::testing::Test {
protected:
    // Declared before the client, whose address callback reads it through this, so it is built
    // first and destroyed last.
    StaffServer server;
    HttpSyncApi api{[this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(server.baseUrl()); },
                    []() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>("t"); }};

    // A refusal comes back as its message and a success as its name, so one comparison covers
    // both.
    QString coupon(const QString& code) {
        try {
            return fromStd(await(api.coupon(code)).value("name", std::string()));
        } catch (const ApiException& e) {
            return e.message();
        }
    }
};

TEST_F(StaffServerTest, OnceAnswersComeFirstThenTheStandingOne) {
    server.on("GET", "/api/v1/staff/coupons/*", ScriptedResponse::json(Json::parse(R"({"name": "prefijo"})")));
    server.on("GET", "/api/v1/staff/coupons/A", ScriptedResponse::json(Json::parse(R"({"name": "exacto"})")));
    // Each once answer serves a single request, in the order queued, so the third call reaches the
    // standing answer.
    server.once("GET", "/api/v1/staff/coupons/A", ScriptedResponse::message(409, "primera"));
    server.once("GET", "/api/v1/staff/coupons/A", ScriptedResponse::message(409, "segunda"));
    EXPECT_EQ(coupon("A"), "primera");
    EXPECT_EQ(coupon("A"), "segunda");
    EXPECT_EQ(coupon("A"), "exacto");
    EXPECT_EQ(coupon("B"), "prefijo");

    server.resetScripts();
    EXPECT_EQ(coupon("B"), QStringLiteral("Cupón de prueba"));
}

TEST_F(StaffServerTest, UnscriptedPathsGetTheFallback) {
    EXPECT_THROW(await(api.download(server.url("/nada"))), std::runtime_error);
    server.setFallback([](const RecordedRequest& r) { return ScriptedResponse::raw(200, r.path.toUtf8()); });
    EXPECT_EQ(await(api.download(server.url("/otra/ruta"))), "/otra/ruta");
}

TEST_F(StaffServerTest, DefaultPushAppliesEveryOperationAndLogsTheRequest) {
    // Two operations travel in one request, hence two results but one log entry.
    const auto results = await(api.push({Json::parse(R"({"op_id": "x1"})"), Json::parse(R"({"op_id": "x2"})")}));
    ASSERT_EQ(results.size(), 2);
    EXPECT_TRUE(results[0].applied && results[1].applied);
    EXPECT_EQ(results[1].opId, "x2");
    const auto logged = server.requestsTo("POST", "/api/v1/staff/sync/push");
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0].json()["ops"].size(), 2u);
    EXPECT_EQ(logged[0].header("authorization"), QByteArray("Bearer t"));
}

}  // namespace
