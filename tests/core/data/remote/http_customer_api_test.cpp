/*
 * Drives a customer API client against a scripted local HTTP server and checks both directions:
 * the exact request each call puts on the wire, and the result or exception each answer turns
 * into. The fixture owns the server, the address and the token. The client reads the last two
 * through callbacks, so a test can change either between calls without building a new client. A
 * test scripts an answer, awaits the call, then looks at the returned value, the error or the
 * requests the server recorded. Failed exchanges and error statuses surface as ApiException, while
 * a success answer that cannot be read surfaces as JsonTypeError.
 */
#include "core/data/remote/api_exception.h"
#include "core/data/remote/http_customer_api.h"
#include "support/flood_server.h"
#include "support/hostile_json.h"
#include "support/api_error.h"
#include "support/await.h"
#include "support/customer_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

// Googletest builds a new fixture for each test, so scripted answers, recorded requests and
// changes to the address or token do not carry over from one test to the next.
class HttpCustomerApiTest : public ::testing::Test {
protected:
    // The callback keeps the pointer and copies the value only when the client asks for it. That
    // is what lets a test assign serverUrl or token after the client exists. The pointed-to
    // optional must outlive the client.
    HttpCustomerApi::TextReader reader(std::optional<QString>* value) {
        return [value]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(*value); };
    }
    // Only the two durations are given by default, so maxBody keeps the default of Timeouts. Tests
    // that need a small cap set it themselves and replace api.
    std::unique_ptr<HttpCustomerApi> makeApi(HttpCustomerApi::Timeouts timeouts = {2000ms, 2000ms}) {
        return std::make_unique<HttpCustomerApi>(reader(&serverUrl), reader(&token), timeouts);
    }

    // The order of these members matters: serverUrl is initialised from the running server, and
    // api takes pointers to serverUrl and token. Destruction runs in reverse, so the client goes
    // before the values it reads and before the server it talks to.
    CustomerServer server;
    std::optional<QString> serverUrl = server.baseUrl();
    std::optional<QString> token = QStringLiteral("cust-1");
    std::unique_ptr<HttpCustomerApi> api = makeApi();
};

// One row of the request table: a call to make and the request line and body it must produce.
struct OperationCase {
    const char* name;
    std::function<void(HttpCustomerApi&)> call;
    QByteArray method;
    QByteArray target;  // raw, as on the request line
    // No value means the request must carry an empty body; its Content-Type is then not checked.
    std::optional<QByteArray> body;
};

TEST_F(HttpCustomerApiTest, EveryOperationSendsItsRequest) {
    // A wrapper of its own for sendMessage, whose task yields no value; ignore casts away the
    // results of the other calls.
    auto awaitVoid = [](QCoro::Task<void>&& t) { await(std::move(t)); };
    auto ignore = [](auto&& task) { (void)await(std::move(task)); };
    OrderRequest order;
    order.branchCode = QStringLiteral("CEN");
    order.channel = QStringLiteral("llevar");
    // The unset notes here, like the unset fields of the order, must be sent as explicit nulls.
    // The expected body lists them, for example "table_token":null.
    order.items.append(OrderRequestLine{20, 2, {51}, std::nullopt});
    // Unlike in an order, the two unset fields must be missing from the body altogether. The
    // client also adds "source":"app", which is not set here.
    ReservationRequest reservation{QStringLiteral("CEN"), QStringLiteral("Ana"), QStringLiteral("9999-0000"), 4,
                                   QStringLiteral("2026-12-20"), QStringLiteral("19:00"), std::nullopt,
                                   QStringLiteral("cumpleaños"), std::nullopt};
    // The rows pin down how arguments are encoded. Text placed in a path or query is
    // percent-encoded, so "../me?x=1" stays one segment, ..%2Fme%3Fx%3D1, and cannot reach another
    // route. An e-mail is trimmed and dropped when blank, but a password keeps its spaces. A
    // coupon subtotal is passed in hundredths, so 12345 goes out as 123.45. resetPassword takes
    // the code before the login.
    const std::vector<OperationCase> cases = {
        {"menu", [&](HttpCustomerApi& a) { ignore(a.menu("C N&1")); }, "GET",
         "/api/v1/customer/menu?branch=C%20N%261", std::nullopt},
        {"table", [&](HttpCustomerApi& a) { ignore(a.table("M/5 a")); }, "GET", "/api/v1/customer/tables/M%2F5%20a",
         std::nullopt},
        {"login", [&](HttpCustomerApi& a) { ignore(a.login("ana@x.hn", " secreto ")); }, "POST",
         "/api/v1/customer/login", R"({"login":"ana@x.hn","password":" secreto "})"},
        {"register", [&](HttpCustomerApi& a) { ignore(a.registerCustomer("Ana", "9999-0000", QStringLiteral(" a@x.hn "))); },
         "POST", "/api/v1/customer/register", R"({"name":"Ana","phone":"9999-0000","email":"a@x.hn"})"},
        {"register without e-mail", [&](HttpCustomerApi& a) { ignore(a.registerCustomer("Ana", "1", QStringLiteral("   "))); },
         "POST", "/api/v1/customer/register", R"({"name":"Ana","phone":"1"})"},
        {"social", [&](HttpCustomerApi& a) { ignore(a.socialLogin("google", "at-1")); }, "POST",
         "/api/v1/customer/social/google", R"({"access_token":"at-1"})"},
        {"providers", [&](HttpCustomerApi& a) { ignore(a.authProviders()); }, "GET", "/api/v1/customer/auth/providers",
         std::nullopt},
        {"me", [&](HttpCustomerApi& a) { ignore(a.me()); }, "GET", "/api/v1/customer/me", std::nullopt},
        {"update profile", [&](HttpCustomerApi& a) { ignore(a.updateProfile("9999-0000")); }, "PATCH",
         "/api/v1/customer/me", R"({"phone":"9999-0000"})"},
        {"forgot", [&](HttpCustomerApi& a) { ignore(a.forgotPassword("ana")); }, "POST",
         "/api/v1/customer/password/forgot", R"({"login":"ana"})"},
        {"reset", [&](HttpCustomerApi& a) { ignore(a.resetPassword("123456", "ana", "nueva123")); }, "POST",
         "/api/v1/customer/password/reset",
         R"({"login":"ana","code":"123456","password":"nueva123","password_confirmation":"nueva123"})"},
        {"change", [&](HttpCustomerApi& a) { ignore(a.changePassword(QStringLiteral("vieja"), "nueva123")); }, "POST",
         "/api/v1/customer/password",
         R"({"current_password":"vieja","password":"nueva123","password_confirmation":"nueva123"})"},
        {"change without current", [&](HttpCustomerApi& a) { ignore(a.changePassword(std::nullopt, "nueva123")); },
         "POST", "/api/v1/customer/password", R"({"password":"nueva123","password_confirmation":"nueva123"})"},
        {"place order", [&](HttpCustomerApi& a) { ignore(a.placeOrder(order)); }, "POST", "/api/v1/customer/orders",
         R"({"branch_code":"CEN","channel":"llevar","table_token":null,"notes":null,"address":null,"address_reference":null,"delivery_zone_id":null,"items":[{"product_id":20,"quantity":2,"modifier_ids":[51],"notes":null}]})"},
        {"orders", [&](HttpCustomerApi& a) { ignore(a.orders()); }, "GET", "/api/v1/customer/orders", std::nullopt},
        {"order id is one segment", [&](HttpCustomerApi& a) { ignore(a.order("../me?x=1")); }, "GET",
         "/api/v1/customer/orders/..%2Fme%3Fx%3D1", std::nullopt},
        {"coupon", [&](HttpCustomerApi& a) { ignore(a.checkCoupon("CEN", "PROMO", 12345, QStringLiteral("llevar"))); },
         "POST", "/api/v1/customer/coupons/check", R"({"branch":"CEN","code":"PROMO","subtotal":123.45,"channel":"llevar"})"},
        {"coupon of zero without channel", [&](HttpCustomerApi& a) { ignore(a.checkCoupon("CEN", "P", 0, std::nullopt)); },
         "POST", "/api/v1/customer/coupons/check", R"({"branch":"CEN","code":"P","subtotal":0.0})"},
        {"gift card", [&](HttpCustomerApi& a) { ignore(a.giftCard("GC/1 2")); }, "GET",
         "/api/v1/customer/gift-cards/GC%2F1%202", std::nullopt},
        {"availability", [&](HttpCustomerApi& a) { ignore(a.reservationAvailability("CEN", "2026-12-20", 4)); }, "GET",
         "/api/v1/customer/reservations/availability?branch=CEN&date=2026-12-20&party_size=4", std::nullopt},
        {"reserve", [&](HttpCustomerApi& a) { ignore(a.reserve(reservation)); }, "POST", "/api/v1/customer/reservations",
         R"({"branch":"CEN","name":"Ana","phone":"9999-0000","party_size":4,"date":"2026-12-20","time":"19:00","occasion":"cumpleaños","source":"app"})"},
        {"reservations", [&](HttpCustomerApi& a) { ignore(a.reservations()); }, "GET", "/api/v1/customer/reservations",
         std::nullopt},
        {"cancel reservation", [&](HttpCustomerApi& a) { ignore(a.cancelReservation("R/1", "9999")); }, "POST",
         "/api/v1/customer/reservations/R%2F1/cancel", R"({"phone":"9999"})"},
        {"messages", [&](HttpCustomerApi& a) { ignore(a.messages("CEN")); }, "GET", "/api/v1/customer/messages?branch=CEN",
         std::nullopt},
        {"send message", [&](HttpCustomerApi& a) { awaitVoid(a.sendMessage("CEN", "hola")); }, "POST",
         "/api/v1/customer/messages", R"({"branch_code":"CEN","body":"hola"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same client runs with and without a token, which also shows that the token is read
        // anew for each call rather than kept from the first.
        for (bool withToken : {true, false}) {
            token = withToken ? std::optional<QString>(QStringLiteral("cust-1")) : std::nullopt;
            // Clearing first makes the count below cover this call alone, so an extra request or a
            // silent retry fails the test.
            server.clearRequests();
            c.call(*api);
            ASSERT_EQ(server.requests().size(), 1);
            const RecordedRequest& r = server.requests().first();
            EXPECT_EQ(r.method, c.method);
            EXPECT_EQ(r.target, c.target);
            EXPECT_EQ(r.header("Accept"), QByteArray("application/json"));
            if (withToken) {
                // The header is expected on public operations such as login and menu too: it
                // depends on whether there is a token, not on the operation.
                EXPECT_EQ(r.header("Authorization"), QByteArray("Bearer cust-1"));
            } else {
                // Without a token the header must be absent, not sent with an empty value.
                EXPECT_FALSE(r.header("Authorization").has_value());
            }
            if (c.body) {
                // The comparison is on the text, not on parsed JSON, so key order, spacing and
                // number format count: a zero subtotal must read 0.0.
                EXPECT_EQ(QString::fromUtf8(r.body), QString::fromUtf8(*c.body));
                EXPECT_EQ(r.header("Content-Type"), QByteArray("application/json"));
            } else {
                EXPECT_TRUE(r.body.isEmpty());
            }
        }
    }
}

// Spaces around the address and slashes at its end are removed before the API path is appended. A
// path inside the address stays, so an address ending in /pos// leads to /pos/api/v1/customer/me.
TEST_F(HttpCustomerApiTest, AddressIsTrimmedAndLosesTrailingSlashesKeepingItsPath) {
    serverUrl = QStringLiteral("  ") + server.baseUrl() + QStringLiteral("/  ");
    (void)await(api->menu("CEN"));
    serverUrl = server.baseUrl() + QStringLiteral("/pos//");
    // Scripted on the underlying HTTP server with the full path, because this route lies under the
    // /pos prefix.
    server.http().on("GET", "/pos/api/v1/customer/me", ScriptedResponse::json(CustomerServer::sampleProfile()));
    (void)await(api->me());
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].target, QByteArray("/api/v1/customer/menu?branch=CEN"));
    EXPECT_EQ(server.requests()[1].target, QByteArray("/pos/api/v1/customer/me"));
}

// One row of the failure table: how to script the server, and the three things the exception must
// report. A status is expected only where the refusal came from the answer's status code; offline
// marks an exchange that did not complete.
struct ErrorCase {
    const char* name;
    std::function<void(CustomerServer&)> script;
    QString message;
    bool offline;
    std::optional<int> status;
};

TEST_F(HttpCustomerApiTest, FailuresBecomeTheirMessages) {
    // Short limits let the stalled case end quickly, and the 64 KiB cap lets a 200 KiB answer
    // count as too large.
    HttpCustomerApi::Timeouts limits{300ms, 300ms};
    limits.maxBody = 64 * 1024;
    api = makeApi(limits);
    const std::vector<ErrorCase> cases = {
        {"redirect is not followed",
         [](CustomerServer& s) {
             // Nothing is expected to answer on port 1, so a client that followed the redirect
             // would report being offline instead of status 302.
             ScriptedResponse moved = ScriptedResponse::raw(302, "");
             moved.headers.append(QPair<QByteArray, QByteArray>("Location", "http://127.0.0.1:1/api/v1/customer/me"));
             s.once("GET", "me", moved);
         },
         QStringLiteral("El restaurante no pudo atender la solicitud (302)."), false, 302},
        {"huge answer", [](CustomerServer& s) { s.once("GET", "me", ScriptedResponse::raw(200, QByteArray(200 * 1024, ' '))); },
         QStringLiteral("La respuesta del restaurante es demasiado grande."), false, std::nullopt},
        {"422 with a message", [](CustomerServer& s) { s.once("GET", "me", ScriptedResponse::message(422, "Teléfono ya registrado.")); },
         QStringLiteral("Teléfono ya registrado."), false, 422},
        {"500 with a web page",
         [](CustomerServer& s) { s.once("GET", "me", ScriptedResponse::raw(500, "<html>Error</html>", "text/html")); },
         QStringLiteral("El restaurante no pudo atender la solicitud (500)."), false, 500},
        {"404 whose message is a number",
         [](CustomerServer& s) { s.once("GET", "me", ScriptedResponse::json(Json{{"message", 12}}, 404)); },
         QStringLiteral("El restaurante no pudo atender la solicitud (404)."), false, 404},
        {"422 nested 30,000 levels deep",
         [](CustomerServer& s) { s.once("GET", "me", ScriptedResponse::raw(422, deeplyNestedDocument(30000), "application/json")); },
         QStringLiteral("El restaurante no pudo atender la solicitud (422)."), false, 422},
        {"404 of an unknown route", [](CustomerServer& s) { s.once("GET", "me", ScriptedResponse::raw(404, "")); },
         QStringLiteral("El restaurante no pudo atender la solicitud (404)."), false, 404},
        {"stalled answer", [](CustomerServer& s) { s.once("GET", "me", ScriptedResponse::noAnswer()); },
         QStringLiteral("Sin conexión. Revisa tu internet e inténtalo de nuevo."), true, std::nullopt},
        {"truncated body", [](CustomerServer& s) { s.once("GET", "me", ScriptedResponse::truncated(CustomerServer::sampleProfile())); },
         QStringLiteral("Sin conexión. Revisa tu internet e inténtalo de nuevo."), true, std::nullopt},
        // Qt sends a GET again by itself after a hang-up, so every answer hangs up.
        {"hang-up", [](CustomerServer& s) { s.on("GET", "me", ScriptedResponse::hangUp()); },
         QStringLiteral("Sin conexión. Revisa tu internet e inténtalo de nuevo."), true, std::nullopt},
    };
    // The hang-up row is the last one because its answer is a standing one; placed earlier it
    // could meet the rows after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.script(server);
        // The message comes from the answer only when its JSON holds a text message. A number, a
        // web page, an empty body or nesting too deep to read falls back to the general sentence
        // with the status in brackets.
        const ApiException e = apiError(api->me());
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(e.offline(), c.offline);
        EXPECT_EQ(e.statusCode(), c.status);
    }
}

// A server that never stops answering is cut off at the cap, as a whole answer that is too large.
TEST_F(HttpCustomerApiTest, AnEndlessAnswerIsRefusedAtTheCap) {
    // The message checked below tells the cap from a time-out, since a time-out would be reported
    // as offline.
    HttpCustomerApi::Timeouts limits{2000ms, 5000ms};
    limits.maxBody = 1024 * 1024;
    FloodServer flood;
    serverUrl = flood.url(QString());
    api = makeApi(limits);
    const ApiException e = apiError(api->menu("CEN"));
    EXPECT_EQ(e.message(), QStringLiteral("La respuesta del restaurante es demasiado grande."));
    EXPECT_FALSE(e.offline());
    // A loose bound of 64 MiB for a 1 MiB cap: the server can write more than the client accepts,
    // because socket and network buffers fill before the connection closes.
    EXPECT_LT(flood.written(), 64 * limits.maxBody);
}

// Two different failures: an address where no answer comes counts as offline, while a missing
// address is a setup error that is neither offline nor tied to a status.
TEST_F(HttpCustomerApiTest, NoServerAnsweringIsOfflineAndNoAddressMakesNoRequest) {
    serverUrl = server.http().stalledBaseUrl();
    api = makeApi({200ms, 200ms});
    EXPECT_TRUE(apiError(api->me()).offline());

    serverUrl = std::nullopt;
    // Needed so that the empty list at the end speaks for the call without an address alone.
    server.clearRequests();
    const ApiException e = apiError(api->menu("CEN"));
    EXPECT_EQ(e.message(), QStringLiteral("Falta configurar la dirección del restaurante."));
    EXPECT_FALSE(e.offline());
    EXPECT_FALSE(e.statusCode().has_value());
    EXPECT_TRUE(server.requests().isEmpty());
}

// The status is 200 in each case, so the fault lies in the content. The exception type keeps such
// answers apart from refusals and lost connections, and the deeply nested one must end in an
// exception rather than exhaust the stack.
TEST_F(HttpCustomerApiTest, MalformedSuccessAnswersAreFormatErrorsNotApiErrors) {
    const std::vector<std::pair<const char*, ScriptedResponse>> cases = {
        {"web page", ScriptedResponse::raw(200, "<html>hola</html>", "text/html")},
        {"list", ScriptedResponse::raw(200, "[1,2]", "application/json")},
        {"missing name", ScriptedResponse::json(Json{{"phone", "1"}})},
        {"empty body", ScriptedResponse::raw(200, "", "application/json")},
        {"nested 100,000 levels deep", ScriptedResponse::raw(200, deeplyNestedDocument(), "application/json")},
    };
    for (const auto& [name, answer] : cases) {
        SCOPED_TRACE(name);
        // Scripted for a single request, so each case uses up its own answer.
        server.once("GET", "me", answer);
        EXPECT_THROW(await(api->me()), JsonTypeError);
    }
}

TEST_F(HttpCustomerApiTest, AnswersAreReadIntoTheirResults) {
    // The availability is the text "yes", not a JSON true, and must be read as not available.
    server.once("GET", "tables/5", ScriptedResponse::json(Json::parse(
        R"({"table": {"name": "Terraza 5", "available": "yes"}, "branch": {"code": "NTE"}})")));
    const CustomerTable t = await(api->table("5"));
    EXPECT_EQ(t.table, QStringLiteral("Terraza 5"));
    EXPECT_EQ(t.branchCode, QStringLiteral("NTE"));
    EXPECT_FALSE(t.available);

    // Nothing is scripted here, so the values come from the answer CustomerServer gives by
    // default.
    const CustomerRegistration r = await(api->registerCustomer("Ana", "9999-0000", std::nullopt));
    EXPECT_EQ(r.password, QStringLiteral("Mango-Feliz-42"));
    EXPECT_EQ(r.token, QStringLiteral("cust-token"));
    EXPECT_EQ(r.profile.name, QStringLiteral("María Rodríguez"));

    // The first call sends "1" but gets back the sample profile, which shows the result is taken
    // from the answer and not from the argument. The second falls through to the server's default
    // answer, which carries the phone that was sent.
    server.once("PATCH", "me", ScriptedResponse::json(CustomerServer::sampleProfile()));
    EXPECT_EQ(await(api->updateProfile("1")).phone, QStringLiteral("9999-0000"));
    EXPECT_EQ(await(api->updateProfile("3333-4444")).phone, QStringLiteral("3333-4444"));

    // An answer without a message still yields a confirmation, supplied by the client.
    server.once("POST", "password", ScriptedResponse::json(Json::object()));
    EXPECT_EQ(await(api->changePassword(std::nullopt, "12345678")), QStringLiteral("Contraseña cambiada."));

    // A missing provider list is read as an empty one, not as a format error.
    server.once("GET", "auth/providers", ScriptedResponse::json(Json::object()));
    EXPECT_TRUE(await(api->authProviders()).isEmpty());

    // The scripted answer says created and serves the first login only. The second gets the
    // default session answer, which must read as not created.
    server.once("POST", "social/facebook", ScriptedResponse::json([] {
        Json j = CustomerServer::sessionAnswer();
        j["created"] = true;
        return j;
    }()));
    EXPECT_TRUE(await(api->socialLogin("facebook", "x")).created);
    EXPECT_FALSE(await(api->socialLogin("facebook", "x")).created);
}

}  // namespace
