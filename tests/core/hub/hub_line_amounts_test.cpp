#include "core/data/remote/http_exchange.h"

#include "support/lan_terminal.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::await;

// Posts one operation to the hub with its key and gives the HTTP status of the answer.
int post(const QString& address, const RelayedOp& op) {
    Json body = Json::object();
    body["ops"] = Json::array({op.toJson()});
    HttpExchange http;
    const HttpOutcome outcome = await(http.send(
        HttpRequest{.method = "POST",
                    .url = QUrl(QStringLiteral("http://%1/hub/ops").arg(address)),
                    .headers = {{"X-Hub-Key", "clave-del-local"}, {"Content-Type", "application/json"}},
                    .body = dumpJson(body).toUtf8()},
        HttpLimits{}));
    return outcome.status;
}

// Another terminal's lines whose amounts do not fit a 64-bit count of cents reach the hub with
// its key: they are answered as malformed, and the hub's terminal keeps none of them.
TEST(HubLineAmounts, LinesThatDoNotFitAreAnsweredAsMalformedAndKeepNothing) {
    constexpr qint64 cents62 = qint64(1) << 62;
    test::LanTerminal hub(QStringLiteral("C1"));
    const QString address = hub.serve();
    const QString orderId = await(hub.orders.open({.channel = "mesa", .tableId = 1, .terminalCode = "C1"}));

    auto line = [](const char* id, double quantity, qint64 price) {
        return Json{{"id", id},          {"product_id", test::catalogueBurger}, {"quantity", quantity},
                    {"unit_price_cents", price}, {"seat", nullptr}, {"notes", nullptr}, {"modifiers", Json::array()}};
    };
    const struct {
        const char* name;
        Json item;
    } cases[] = {
        {"1e15 x L 150", line("a", 1e15, 15000)},
        {"2 x 2^62", line("b", 2, cents62)},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RelayedOp op{QStringLiteral("op-%1").arg(++n), QStringLiteral("order.add_items"), orderId,
                           Json{{"items", Json::array({c.item})}}, QStringLiteral("C2")};
        EXPECT_EQ(post(address, op), 400);
        EXPECT_TRUE(hub.lines(orderId).isEmpty());
        EXPECT_EQ(hub.order(orderId)->totalCents, 0);
    }

    // A line that fits still goes through.
    const RelayedOp fits{QStringLiteral("op-fits"), QStringLiteral("order.add_items"), orderId,
                         Json{{"items", Json::array({line("c", 2, 15000)})}}, QStringLiteral("C2")};
    EXPECT_EQ(post(address, fits), 200);
    ASSERT_EQ(hub.lines(orderId).size(), 1);
    EXPECT_EQ(hub.order(orderId)->totalCents, 30000);
}

}  // namespace
}  // namespace qv
