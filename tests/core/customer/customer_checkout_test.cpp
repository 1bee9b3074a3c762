/*
 * Exercises the checkout state from cart to order request, without a server call. The helpers
 * build a checkout with a menu, cart and customer, and each test then changes its fields directly.
 * Channel, fee, minimum, discount and refusal are read back after each change, so the same object
 * can be switched from delivery to pickup. Table mode comes from the configuration and overrides
 * the channel choice.
 */
#include "core/customer/customer_checkout.h"
#include "support/customer_server.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// With table set, the third value is the code that later appears as table_token, and the fourth is
// the readable table name. Otherwise both are absent and the customer chooses a channel.
CustomerConfig config(bool table = false) {
    return CustomerConfig{QStringLiteral("http://127.0.0.1:1"), QStringLiteral("CEN"),
                          table ? std::optional<QString>(QStringLiteral("M5")) : std::nullopt,
                          table ? std::optional<QString>(QStringLiteral("Mesa 5")) : std::nullopt};
}

// Every option costs 500 cents, so one option adds 500 to the unit price before the quantity is
// applied.
CartLine line(qint64 productId, qint64 cents, qint64 quantity, QList<qint64> optionIds = {}) {
    CartLine l;
    l.product.id = productId;
    l.product.priceCents = cents;
    l.quantity = quantity;
    for (qint64 id : optionIds) {
        db::Modifier m{};
        m.id = id;
        m.priceCents = 500;
        l.options.append(m);
    }
    return l;
}

CustomerCheckout checkout(bool table = false) {
    CustomerCheckout c(config(table));
    c.menu = CustomerMenu::fromJson(test::CustomerServer::sampleMenu());  // zone 1: fee 5000, minimum 20000
    // (10000 + 500) x 1 + 2500 x 2 = 15500, which is below the zone minimum on purpose so that the
    // delivery checks have something to refuse.
    c.cart = {line(20, 10000, 1, {51}), line(30, 2500, 2)};                // subtotal 15500
    c.customer = CustomerProfile::fromJson(test::CustomerServer::sampleProfile());
    return c;
}

TEST(CustomerCheckout, ChannelsFollowTheBranchOffers) {
    struct Case {
        const char* name;
        std::function<void(CustomerMenu&)> change;
        std::optional<QString> chosen;
        QList<QString> offered;
        std::optional<QString> channel;
    };
    // The chosen channel holds only while the branch offers it: with pickup off, a choice of
    // "llevar" becomes "domicilio". With no choice the first offered channel is used, and with
    // online orders off there is none.
    const std::vector<Case> cases = {
        {"both", [](CustomerMenu&) {}, std::nullopt, {"llevar", "domicilio"}, QStringLiteral("llevar")},
        {"chosen delivery", [](CustomerMenu&) {}, QStringLiteral("domicilio"), {"llevar", "domicilio"}, QStringLiteral("domicilio")},
        {"only delivery", [](CustomerMenu& m) { m.profile.pickup = false; }, QStringLiteral("llevar"), {"domicilio"},
         QStringLiteral("domicilio")},
        {"online off", [](CustomerMenu& m) { m.online = false; }, std::nullopt, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row because change edits the menu in place.
        CustomerCheckout co = checkout();
        c.change(*co.menu);
        co.chosenChannel = c.chosen;
        EXPECT_EQ(co.channels(), c.offered);
        EXPECT_EQ(co.channel(), c.channel);
    }
    CustomerCheckout unloaded = checkout();
    // Until the menu arrives both channels are offered and the branch does not count as closed.
    unloaded.menu.reset();
    EXPECT_EQ(unloaded.channels(), (QList<QString>{"llevar", "domicilio"}));
    EXPECT_FALSE(unloaded.closed());
}

TEST(CustomerCheckout, TotalsFeeMinimumAndCouponClamp) {
    CustomerCheckout c = checkout();
    EXPECT_EQ(c.subtotal(), 15500);
    c.chosenChannel = QStringLiteral("domicilio");
    c.chosenZone = 1;
    EXPECT_EQ(c.fee(), 5000);
    // 15500 is under the minimum of 20000. The total still includes the fee: 15500 + 5000 = 20500.
    EXPECT_TRUE(c.belowMinimum());
    EXPECT_EQ(c.total(), 20500);

    // A coupon worth 99999 is cut to the subtotal of 15500, so the goods cost nothing but the
    // delivery fee of 5000 remains payable.
    c.coupon = CouponCheck{true, QStringLiteral("MEGA"), std::nullopt, 99999, std::nullopt};
    EXPECT_EQ(c.discount(), 15500);
    EXPECT_EQ(c.total(), 5000);
    // The lower end is clamped too, so a negative discount can't raise the total.
    c.coupon->discountCents = -10;
    EXPECT_EQ(c.discount(), 0);

    // Picking up drops both the fee and the minimum.
    c.chosenChannel = QStringLiteral("llevar");
    EXPECT_EQ(c.fee(), 0);
    EXPECT_FALSE(c.belowMinimum());

    CustomerCheckout table = checkout(true);
    // Delivery and its zone are set on purpose: the table must win over both, leaving no fee and
    // no minimum.
    table.chosenChannel = QStringLiteral("domicilio");
    table.chosenZone = 1;
    EXPECT_EQ(table.orderChannel(), QStringLiteral("mesa"));
    EXPECT_EQ(table.fee(), 0);
    EXPECT_FALSE(table.belowMinimum());
    // Someone ordering from a table needs neither an account nor a phone number.
    table.customer.reset();
    EXPECT_FALSE(table.needsSignIn());
    EXPECT_FALSE(table.needsPhone());
}

// Only one refusal is given at a time, so each step repairs the current one to reveal the next:
// zone, then address, then time.
TEST(CustomerCheckout, RefusalsInOrder) {
    CustomerCheckout c = checkout();
    c.chosenChannel = QStringLiteral("domicilio");
    EXPECT_EQ(c.refusal(), QStringLiteral("Elige tu zona de entrega."));
    c.chosenZone = 1;
    // Spaces alone count as no address.
    c.address = QStringLiteral("   ");
    EXPECT_EQ(c.refusal(), QStringLiteral("Escribe la dirección de entrega."));
    c.address = QStringLiteral(" Col. Palmira ");
    // A closed branch turns scheduling on by itself; wantsScheduling is never set here.
    c.menu->openNow = false;
    EXPECT_TRUE(c.scheduling());
    EXPECT_EQ(c.refusal(), QStringLiteral("Elige a qué hora quieres tu pedido."));
    c.scheduledFor = QDateTime(QDate(2026, 6, 3), QTime(19, 0));
    EXPECT_FALSE(c.refusal().has_value());

    CustomerCheckout none = checkout();
    none.menu->online = false;
    // Refused, but with an empty text. This differs from the nullopt above, which means the order
    // may go ahead.
    EXPECT_EQ(none.refusal(), QString());
}

// The whole JSON text is compared, so key order counts as well as values. Address and note lose
// their outer spaces, and a reference made only of spaces becomes null.
TEST(CustomerCheckout, TheOrderRequestItBuilds) {
    CustomerCheckout c = checkout();
    c.chosenChannel = QStringLiteral("domicilio");
    c.chosenZone = 1;
    c.address = QStringLiteral(" Col. Palmira, casa 4 ");
    c.reference = QStringLiteral("   ");
    c.note = QStringLiteral(" sin cebolla ");
    c.position = GeoPoint{14.1, -87.2};
    c.coupon = CouponCheck{true, QStringLiteral("PROMO10"), std::nullopt, 1000, std::nullopt};
    c.wantsScheduling = true;
    c.scheduledFor = QDateTime(QDate(2026, 3, 5), QTime(14, 30));
    c.cart[1].note = QStringLiteral("bien frío");
    EXPECT_EQ(dumpJson(c.request().toJson()),
              QStringLiteral(R"({"branch_code":"CEN","channel":"domicilio","table_token":null,"notes":"sin cebolla","address":"Col. Palmira, casa 4","address_reference":null,"delivery_zone_id":1,"latitude":14.1,"longitude":-87.2,"coupon_code":"PROMO10","scheduled_for":"2026-03-05T14:30:00-06:00","items":[{"product_id":20,"quantity":1,"modifier_ids":[51],"notes":null},{"product_id":30,"quantity":2,"modifier_ids":[],"notes":"bien frío"}]})"));

    // Picking up sends no address, zone or position; in table mode the table code goes.
    c.chosenChannel = QStringLiteral("llevar");
    // scheduledFor stays filled in, yet its key must disappear once scheduling is no longer
    // wanted.
    c.wantsScheduling = false;
    const Json pickup = c.request().toJson();
    EXPECT_TRUE(pickup["address"].is_null());
    EXPECT_TRUE(pickup["delivery_zone_id"].is_null());
    // The position is left out as a key, whereas address and zone stay as null.
    EXPECT_FALSE(pickup.contains("latitude"));
    EXPECT_FALSE(pickup.contains("scheduled_for"));
    CustomerCheckout table = checkout(true);
    EXPECT_EQ(table.request().toJson()["table_token"], "M5");
    EXPECT_EQ(table.request().toJson()["channel"], "mesa");
}

TEST(CustomerCheckout, ScheduleSlotsAsATable) {
    const QDate day(2026, 6, 3);
    struct Case {
        QTime now;
        bool tomorrow;
        std::optional<QDateTime> first;
        int count;
    };
    // The rows fit a lead of 30 minutes, rounded up to a quarter hour with seconds dropped.
    // 10:07:30 becomes 10:37 and then 10:45; from there to 23:30 are 51 steps, so 52 slots. 23:01
    // would give 23:45, past the last slot, so the list is empty. Tomorrow ignores the current
    // time and runs from 7:00, giving 67.
    const std::vector<Case> cases = {
        {QTime(10, 7, 30), false, QDateTime(day, QTime(10, 45)), 52},
        {QTime(10, 15, 20), false, QDateTime(day, QTime(10, 45)), 52},
        {QTime(23, 0, 40), false, QDateTime(day, QTime(23, 30)), 1},
        {QTime(23, 1), false, std::nullopt, 0},
        {QTime(23, 50), true, QDateTime(day.addDays(1), QTime(7, 0)), 67},
    };
    for (const auto& c : cases) {
        const auto times = CustomerCheckout::scheduleSlots(QDateTime(day, c.now), c.tomorrow);
        EXPECT_EQ(times.size(), c.count) << c.now.toString().toStdString();
        if (c.first) {
            // Stops the test before first() and last() are called on an empty list.
            ASSERT_FALSE(times.isEmpty());
            EXPECT_EQ(times.first(), *c.first);
            EXPECT_EQ(times.last().time(), QTime(23, 30));
        }
    }
    EXPECT_EQ(CustomerCheckout::couponCode(QStringLiteral("  promo10 ")), QStringLiteral("PROMO10"));
}

}  // namespace
