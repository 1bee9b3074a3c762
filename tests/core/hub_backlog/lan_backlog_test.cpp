// A terminal's large backlog shared over a slow link; its own program because the link's pace,
// not the machine, sets how long it takes.

#include "core/data/local/query.h"
#include "core/data/repositories/outbox.h"

#include "support/lan_terminal.h"
#include "support/throttled_relay.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace qv::db;
using test::await;
using test::LanTerminal;

// How long one step may take before the test calls it a hang: the link sets the pace, and a loaded
// (or sanitized) machine may be far slower still.
constexpr int kHangMs = 600000;

// 40,000 orders opened while the server and the hub were away, more bytes in all than a hub
// takes in one request.
qint64 recordBacklog(LanTerminal& t, int count) {
    return await(t.db->transaction([count](Tx& tx) {
        qint64 bytes = 0;
        const QDateTime at = QDateTime::fromString(QStringLiteral("2026-03-08T01:10:00Z"), Qt::ISODate);
        for (int i = 1; i <= count; ++i) {
            const QString order = QStringLiteral("01JNQZ8K%1M1").arg(i, 16, 10, QLatin1Char('0'));
            const Json payload{{"number", toStd(QStringLiteral("M1-%1").arg(i, 6, 10, QLatin1Char('0')))},
                               {"channel", "llevar"},
                               {"guests", 2},
                               {"external_reference", toStd(QStringLiteral("pedido de mostrador %1").arg(i))},
                               {"opened_at", "2026-03-08T01:10:00.000Z"}};
            const QString opId = Outbox().enqueue(tx, "order.open", order, payload, at);
            bytes += dumpJson(RelayedOp{opId, "order.open", order, payload, "M1"}.toJson()).size();
        }
        return bytes;
    }), kHangMs);
}

TEST(LanBacklog, FortyThousandOperationsCrossASlowLinkAndTheHubsOwnArriveMeanwhile) {
    LanTerminal hub("C1"), waiter("M1");
    const QString address = hub.serve();
    test::ThrottledRelay link(address.section(QLatin1Char(':'), 1).toUShort(), 200 * 1000);
    waiter.useHub(link.address());
    constexpr int backlog = 40000;
    EXPECT_GT(recordBacklog(waiter, backlog), 8LL * 1024 * 1024);
    const QString early = await(hub.orders.open(OpenOrderRequest{.channel = "llevar", .terminalCode = "C1"}));
    hub.exchange(kHangMs);

    auto logged = [&] { return await(hub.db->count(hub.db->relayOps(), hub.db->relayOps().origin.equals("M1")), kHangMs); };
    waiter.exchange(kHangMs);
    // The first exchange shared part of the backlog and still brought the hub's order.
    EXPECT_TRUE(waiter.order(early));
    EXPECT_GT(logged(), 0);
    EXPECT_LT(logged(), backlog);

    const QString meanwhile = await(hub.orders.open(OpenOrderRequest{.channel = "llevar", .terminalCode = "C1"}));
    hub.exchange(kHangMs);
    waiter.exchange(kHangMs);
    EXPECT_TRUE(waiter.order(meanwhile));
    for (int exchanges = 2; logged() < backlog && exchanges < 12; ++exchanges) waiter.exchange(kHangMs);
    EXPECT_EQ(logged(), backlog);
    EXPECT_EQ(await(hub.db->count(hub.db->orders())), backlog + 2);
    // Nothing is offered twice once the hub has it all.
    const qint64 carried = link.carriedUp();
    waiter.exchange(kHangMs);
    EXPECT_LT(link.carriedUp() - carried, 4096);
}

}  // namespace
}  // namespace qv
