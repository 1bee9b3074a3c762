/*
 * Pins down how customer JSON is read and written: which keys are required, which have defaults,
 * and which wrong types are refused. Most tests take a valid sample, alter one detail and look at
 * the resulting model or expect a JsonTypeError. The requests go the other way and are compared as
 * whole text, so a moved, missing or extra key fails. Date helpers used for those requests are
 * checked last, with times that cross a day and a year.
 */
#include "core/customer/chat_message.h"
#include "core/customer/coupon_check.h"
#include "core/customer/customer_menu.h"
#include "core/customer/customer_order.h"
#include "core/customer/customer_profile.h"
#include "core/customer/customer_reservation.h"
#include "core/customer/customer_time.h"
#include "core/customer/gift_card_balance.h"
#include "core/customer/order_request.h"
#include "core/customer/password_recovery.h"
#include "core/customer/reservation_availability.h"
#include "core/customer/reservation_request.h"
#include "support/customer_server.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <functional>

using namespace qv;

namespace {

// Each call works on a new copy of the sample, so one row's damage can't reach the next.
Json menuWith(const std::function<void(Json&)>& change) {
    Json j = test::CustomerServer::sampleMenu();
    change(j);
    return j;
}

TEST(CustomerMenuModel, ReadsTheSampleMenu) {
    const CustomerMenu m = CustomerMenu::fromJson(test::CustomerServer::sampleMenu());
    EXPECT_EQ(m.branchName, QStringLiteral("Centro"));
    ASSERT_EQ(m.categories.size(), 3);
    EXPECT_EQ(m.categories[1].name, QStringLiteral("Platos fuertes"));
    EXPECT_TRUE(m.categories[1].isActive);
    // The sold-out product 11 is kept in the list. Availability is asked separately through
    // isAvailable, so counts and positions don't change when something runs out.
    ASSERT_EQ(m.products.size(), 5);
    EXPECT_EQ(m.products[0].priceCents, 4500);
    EXPECT_TRUE(m.products[0].priceIncludesTax);
    EXPECT_FALSE(m.products[0].imageUrl.has_value());
    EXPECT_EQ(m.products[0].sku, QString());
    EXPECT_FALSE(m.isAvailable(11));
    EXPECT_TRUE(m.isAvailable(10));
    EXPECT_EQ(m.descriptions.value(21), QStringLiteral("Pollo frito con tajadas y encurtido."));
    // A product without a description has no entry at all, rather than an empty one.
    EXPECT_FALSE(m.descriptions.contains(20));
    const auto groups = m.groupsFor(20);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].group.name, QStringLiteral("Término"));
    ASSERT_EQ(groups[0].options.size(), 2);
    EXPECT_EQ(groups[0].options[0].groupId, 5);
    // A product without options gets an empty list, so callers need no special case.
    EXPECT_TRUE(m.groupsFor(10).isEmpty());
    ASSERT_EQ(m.deliveryZones.size(), 1);
    EXPECT_EQ(m.deliveryZones[0].feeCents, 5000);
    EXPECT_TRUE(m.acceptsReservations);
    EXPECT_EQ(m.reservationMaxParty, 12);
    ASSERT_TRUE(m.promotion.has_value());
    EXPECT_EQ(m.promotion->minSubtotalCents, 15000);
    EXPECT_EQ(m.whatsapp, QStringLiteral("9999-0000"));
}

// One row of the table: change edits the sample, then check inspects the model that was read.
struct MenuCase {
    const char* name;
    std::function<void(Json&)> change;
    std::function<void(const CustomerMenu&)> check;  // empty: the read must fail
};

TEST(CustomerMenuModel, FieldRulesAsATable) {
    // Only the branch is indispensable at the top level; the bare menu shows the defaults for
    // everything else. Inside a list the rules are stricter: a group without product_ids or a
    // product without price_cents makes the whole menu fail, even if that product is sold out.
    const std::vector<MenuCase> cases = {
        {"bare menu", [](Json& j) { j = Json{{"branch", {{"name", "X"}}}}; },
         [](const CustomerMenu& m) {
             EXPECT_TRUE(m.categories.isEmpty());
             EXPECT_TRUE(m.products.isEmpty());
             EXPECT_TRUE(m.groups.isEmpty());
             EXPECT_TRUE(m.deliveryZones.isEmpty());
             // When the menu doesn't say, the branch counts as open and online, but reservations
             // must be offered explicitly.
             EXPECT_TRUE(m.openNow);
             EXPECT_TRUE(m.online);
             EXPECT_FALSE(m.acceptsReservations);
             EXPECT_EQ(m.lempirasPerPoint, 10);
             EXPECT_FALSE(m.promotion.has_value());
             EXPECT_FALSE(m.whatsapp.has_value());
         }},
        {"no branch", [](Json& j) { j.erase("branch"); }, {}},
        {"available null or 0 is available", [](Json& j) {
             // Neither null nor 0 marks a product as sold out. Product 11 is unavailable in the
             // sample, so the 0 visibly turns it back on.
             j["products"][0]["available"] = nullptr;
             j["products"][1]["available"] = 0;
         },
         [](const CustomerMenu& m) {
             EXPECT_TRUE(m.isAvailable(10));
             EXPECT_TRUE(m.isAvailable(11));
         }},
        {"price includes tax only for literal true", [](Json& j) {
             // The number 1 and the text "true" both read as false without an error. Contrast
             // open_now below, where text makes the read fail.
             j["products"][0]["price_includes_tax"] = 1;
             j["products"][2]["price_includes_tax"] = "true";
         },
         [](const CustomerMenu& m) {
             EXPECT_FALSE(m.products[0].priceIncludesTax);
             EXPECT_FALSE(m.products[2].priceIncludesTax);
         }},
        {"reservations only for literal true", [](Json& j) { j["accepts_reservations"] = "true"; },
         [](const CustomerMenu& m) { EXPECT_FALSE(m.acceptsReservations); }},
        {"open_now as text fails", [](Json& j) { j["open_now"] = "si"; }, {}},
        {"lempiras per point kept as given", [](Json& j) { j["loyalty"]["lempiras_per_point"] = 12.5; },
         [](const CustomerMenu& m) { EXPECT_EQ(m.lempirasPerPoint, 12.5); }},
        {"group without product_ids fails", [](Json& j) { j["modifier_groups"][0].erase("product_ids"); }, {}},
        {"sold-out product still needs its keys", [](Json& j) { j["products"][1].erase("price_cents"); }, {}},
        {"tax rate as integer is a real", [](Json& j) { j["products"][0]["tax_rate_percent"] = 15; },
         [](const CustomerMenu& m) { EXPECT_DOUBLE_EQ(m.products[0].taxRatePercent, 15.0); }},
        {"blank nested whatsapp gives none", [](Json& j) {
             // The nested number decides as soon as it is present: blank means none, and the
             // top-level number is not used in its place.
             j["restaurant"]["whatsapp"] = "  ";
             j["whatsapp"] = "3333-3333";
         },
         [](const CustomerMenu& m) { EXPECT_FALSE(m.whatsapp.has_value()); }},
        {"top-level whatsapp when nested absent", [](Json& j) {
             // With the whole restaurant object gone the top-level number is used, trimmed of its
             // spaces.
             j.erase("restaurant");
             j["whatsapp"] = " 3333-3333 ";
         },
         [](const CustomerMenu& m) { EXPECT_EQ(m.whatsapp, QStringLiteral("3333-3333")); }},
        {"category sort order defaults to 0", [](Json& j) { j["categories"][0].erase("sort_order"); },
         [](const CustomerMenu& m) { EXPECT_EQ(m.categories[0].sortOrder, 0); }},
        {"description of wrong type fails", [](Json& j) { j["products"][0]["description"] = 5; }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json j = menuWith(c.change);
        // An empty std::function is false, which is how a row says that reading must fail.
        if (c.check) {
            c.check(CustomerMenu::fromJson(j));
        } else {
            EXPECT_THROW(CustomerMenu::fromJson(j), JsonTypeError);
        }
    }
}

TEST(CustomerProfileModel, DefaultsAndStoredForm) {
    // An email of spaces counts as absent. The missing phone becomes an empty text, which is what
    // makes needsPhone true, and a missing has_password is read as true.
    const CustomerProfile bare = CustomerProfile::fromJson(Json{{"name", "Ana"}, {"email", "   "}});
    EXPECT_EQ(bare.phone, QString());
    EXPECT_EQ(bare.points, 0);
    EXPECT_FALSE(bare.email.has_value());
    EXPECT_TRUE(bare.hasPassword);
    EXPECT_TRUE(bare.needsPhone());
    EXPECT_THROW(CustomerProfile::fromJson(Json{{"phone", "1"}}), JsonTypeError);
    // Points must be a whole number; 1.5 is refused, not rounded.
    EXPECT_THROW(CustomerProfile::fromJson(Json{{"name", "A"}, {"points", 1.5}}), JsonTypeError);

    const CustomerProfile full = CustomerProfile::fromJson(test::CustomerServer::sampleProfile());
    EXPECT_EQ(full.loyalty.size(), 1);
    // The stored form leaves out the loyalty entries, though the profile has one here. A profile
    // restored from storage therefore starts with none, as checked next.
    EXPECT_EQ(dumpJson(full.toJson()),
              QStringLiteral(R"({"name":"María Rodríguez","phone":"9999-0000","points":120,"email":"maria@example.com","has_password":true,"providers":[]})"));
    const CustomerProfile restored = CustomerProfile::fromJson(full.toJson());
    EXPECT_TRUE(restored.loyalty.isEmpty());
    CustomerProfile social = bare;
    social.hasPassword = false;
    EXPECT_TRUE(social.copyWith().hasPassword);
}

TEST(CustomerOrderModel, ReadsLinesTimesAndFailsOnBadKeys) {
    const CustomerOrder o = CustomerOrder::fromJson(test::CustomerServer::sampleOrder());
    EXPECT_EQ(o.number, QStringLiteral("W-000123"));
    // Compared in UTC so that the zone in which openedAt is held doesn't matter.
    EXPECT_EQ(o.openedAt.toUTC(), QDateTime(QDate(2026, 12, 17), QTime(18, 0), QTimeZone::utc()));
    ASSERT_EQ(o.items.size(), 1);
    EXPECT_EQ(o.items[0].modifierIds, QList<qint64>{51});
    EXPECT_FALSE(o.delivery.has_value());

    // Each row spoils one key. Unreadable dates raise the same JsonTypeError as missing keys, so a
    // caller has one type to catch, and optional parts such as the delivery are checked strictly
    // once present.
    const std::vector<std::pair<const char*, std::function<void(Json&)>>> failing = {
        {"no items", [](Json& j) { j.erase("items"); }},
        {"bad opened_at", [](Json& j) { j["opened_at"] = "ayer"; }},
        {"bad scheduled_for", [](Json& j) { j["scheduled_for"] = "pronto"; }},
        {"line total not an integer", [](Json& j) { j["items"][0]["total_cents"] = 1.5; }},
        {"delivery without status", [](Json& j) { j["delivery"] = Json::object(); }},
    };
    for (const auto& [name, change] : failing) {
        SCOPED_TRACE(name);
        Json j = test::CustomerServer::sampleOrder();
        change(j);
        EXPECT_THROW(CustomerOrder::fromJson(j), JsonTypeError);
    }
}

TEST(CustomerSmallModels, DefaultsAsATable) {
    const CustomerReservation r = CustomerReservation::fromJson(
        Json{{"code", "R1"}, {"status", "pendiente"}, {"party_size", 4.9}, {"date", "2026-06-05"}, {"time", "19:00"}});
    // The party size is cut, not rounded: 4.9 gives 4. With no label in the answer, the raw status
    // serves as one.
    EXPECT_EQ(r.partySize, 4);
    EXPECT_EQ(r.statusLabel, QStringLiteral("pendiente"));
    EXPECT_TRUE(r.cancellable());
    // Dates must be written year first; a day-first date is refused instead of being guessed at.
    EXPECT_THROW(CustomerReservation::fromJson(Json{{"code", "R1"}, {"status", "x"}, {"party_size", 2},
                                                   {"date", "05/06/2026"}, {"time", "19:00"}}),
                 JsonTypeError);

    struct GiftCase {
        Json answer;
        qint64 cents;
        bool usable;
    };
    // balance is in whole currency units: 0.125 is 12.5 cents and rounds to 13. balance_cents wins
    // whenever present, so 0 beats a balance of 99. A card is usable unless the answer says false;
    // missing and null both leave it usable.
    const std::vector<GiftCase> gifts = {
        {Json{{"code", "G"}, {"balance", 0.125}}, 13, true},
        {Json{{"code", "G"}, {"balance_cents", 0}, {"balance", 99}}, 0, true},
        {Json{{"code", "G"}}, 0, true},
        {Json{{"code", "G"}, {"usable", nullptr}}, 0, true},
        {Json{{"code", "G"}, {"usable", false}}, 0, false},
    };
    for (const auto& g : gifts) {
        const GiftCardBalance b = GiftCardBalance::fromJson(g.answer);
        EXPECT_EQ(b.balanceCents, g.cents) << g.answer.dump();
        EXPECT_EQ(b.usable, g.usable) << g.answer.dump();
    }

    // With no channel given, recovery is taken to go by email.
    EXPECT_TRUE(PasswordRecovery::fromJson(Json::object()).byEmail());
    EXPECT_FALSE(PasswordRecovery::fromJson(Json{{"channel", "restaurante"}}).byEmail());
    // Validity needs a real true; the text "true" gives an invalid coupon without an error, while
    // a category of the wrong type throws.
    EXPECT_FALSE(CouponCheck::fromJson(Json{{"valid", "true"}}).valid);
    EXPECT_THROW(CouponCheck::fromJson(Json{{"category", 3}}), JsonTypeError);
    // An empty answer is readable and means no times and no reservations.
    const ReservationAvailability a = ReservationAvailability::fromJson(Json::object());
    EXPECT_TRUE(a.timeSlots.isEmpty());
    EXPECT_FALSE(a.acceptsReservations);
    EXPECT_TRUE(ChatMessage::fromJson(Json{{"from", "restaurante"}, {"body", "Hola"}, {"at", "2026-01-01T10:00:00Z"}}).fromRestaurant);
    // A sender of the wrong type is not an error; the message just doesn't count as the
    // restaurant's. A bad time, by contrast, makes the read fail.
    EXPECT_FALSE(ChatMessage::fromJson(Json{{"from", 1}, {"body", "Hola"}, {"at", "2026-01-01T10:00:00Z"}}).fromRestaurant);
    EXPECT_THROW(ChatMessage::fromJson(Json{{"body", "Hola"}, {"at", "ayer"}}), JsonTypeError);
}

TEST(CustomerRequests, WrittenWithTheServersKeyOrder) {
    OrderRequest bare;
    bare.branchCode = QStringLiteral("CEN");
    bare.channel = QStringLiteral("mesa");
    // Two kinds of absent value show here: table, notes, address and zone are written as null,
    // while position, coupon and schedule drop their keys altogether.
    EXPECT_EQ(dumpJson(bare.toJson()),
              QStringLiteral(R"({"branch_code":"CEN","channel":"mesa","table_token":null,"notes":null,"address":null,"address_reference":null,"delivery_zone_id":null,"items":[]})"));

    OrderRequest full = bare;
    full.channel = QStringLiteral("domicilio");
    full.tableToken = QStringLiteral("M5");
    full.notes = QStringLiteral("sin chile");
    full.address = QStringLiteral("Col. Palmira");
    full.addressReference = QStringLiteral("portón negro");
    full.deliveryZoneId = 1;
    full.latitude = 14.5;
    full.longitude = -87.25;
    full.couponCode = QStringLiteral("PROMO");
    // Built without a zone, so Qt takes it as local time; the expected text keeps 14:30 and adds
    // the offset -06:00.
    full.scheduledFor = QDateTime(QDate(2026, 3, 5), QTime(14, 30));
    full.items.append(OrderRequestLine{20, 2, {51, 52}, QStringLiteral("bien cocido")});
    EXPECT_EQ(dumpJson(full.toJson()),
              QStringLiteral(R"({"branch_code":"CEN","channel":"domicilio","table_token":"M5","notes":"sin chile","address":"Col. Palmira","address_reference":"portón negro","delivery_zone_id":1,"latitude":14.5,"longitude":-87.25,"coupon_code":"PROMO","scheduled_for":"2026-03-05T14:30:00-06:00","items":[{"product_id":20,"quantity":2,"modifier_ids":[51,52],"notes":"bien cocido"}]})"));

    // The values are given by position, in an order unlike the JSON: the email comes after the
    // time here but before party_size in the text. The nullopt leaves no key behind, and "source"
    // is added by toJson itself.
    ReservationRequest r{QStringLiteral("CEN"), QStringLiteral("Ana"), QStringLiteral("9999"), 2, QStringLiteral("2026-12-20"),
                         QStringLiteral("19:00"), QStringLiteral("a@x.hn"), std::nullopt, QStringLiteral("ventana")};
    EXPECT_EQ(dumpJson(r.toJson()),
              QStringLiteral(R"({"branch":"CEN","name":"Ana","phone":"9999","email":"a@x.hn","party_size":2,"date":"2026-12-20","time":"19:00","notes":"ventana","source":"app"})"));
}

TEST(CustomerTime, IsoWithOffsetAndYmd) {
    // Late on 31 December UTC is still the 31st, six hours earlier, in Tegucigalpa.
    EXPECT_EQ(isoWithOffset(QDateTime(QDate(2026, 12, 31), QTime(23, 30, 15, 500), QTimeZone::utc())),
              QStringLiteral("2026-12-31T17:30:15-06:00"));
    // Taking off six hours moves 3:00 on 1 January back into the previous year, so the date must
    // be converted together with the hour.
    EXPECT_EQ(isoWithOffset(QDateTime(QDate(2027, 1, 1), QTime(3, 0), QTimeZone::utc())),
              QStringLiteral("2026-12-31T21:00:00-06:00"));
    // The year is padded to four digits, just as month and day are to two.
    EXPECT_EQ(ymd(QDate(987, 3, 5)), QStringLiteral("0987-03-05"));
}

}  // namespace
