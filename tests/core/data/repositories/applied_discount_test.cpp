/*
 * Pins down how discounts, promotions and benefit settings are read from JSON, and how a discount
 * is written back. The written form is compared as exact text as well as by a round trip, since a
 * round trip alone would not notice a changed key order. The reading tests separate what is
 * tolerated, such as an absent optional field, from what raises JsonTypeError.
 */
#include "core/data/repositories/applied_discount.h"
#include "core/data/repositories/benefit_settings.h"
#include "core/data/repositories/promotion_info.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(AppliedDiscount, JsonKeepsKeyOrderAndSortedShares) {
    // The shares go in as b, a, c and come out as a, b, c because QMap iterates in key order; the
    // zero share of c is written too.
    AppliedDiscount d{"01j", "tercera_edad", "Tercera edad 25 %", 25.0, 120, {{"b", 80}, {"a", 40}, {"c", 0}}, QString("Ana")};
    EXPECT_TRUE(d.isSenior());
    EXPECT_EQ(dumpJson(d.toJson()),
              R"({"id":"01j","kind":"tercera_edad","label":"Tercera edad 25 %","percent":25.0,"amount_cents":120,)"
              R"("item_shares":{"a":40,"b":80,"c":0},"beneficiary_name":"Ana"})");
    EXPECT_EQ(AppliedDiscount::fromJson(d.toJson()), d);

    // Without a percent or a beneficiary the keys stay in the text as null, and having no shares
    // gives an empty object.
    const AppliedDiscount fixed{"x", "cupon", "Cupón A · L 50", std::nullopt, 5000, {}, std::nullopt};
    EXPECT_FALSE(fixed.isSenior());
    EXPECT_EQ(dumpJson(fixed.toJson()),
              R"({"id":"x","kind":"cupon","label":"Cupón A · L 50","percent":null,"amount_cents":5000,"item_shares":{},"beneficiary_name":null})");
}

TEST(AppliedDiscount, FromJsonIsLenientOnNumbersAndStrictOnTypes) {
    const AppliedDiscount d = AppliedDiscount::fromJson(Json::parse(
        R"({"id":"1","kind":"promocion","label":"P","percent":10,"amount_cents":50,"item_shares":{"a":12.9,"b":-1.5}})"));
    EXPECT_EQ(d.percent, 10.0);
    // Shares are cut toward zero: 12.9 gives 12 and -1.5 gives -1, where rounding down would give
    // -2.
    EXPECT_EQ(d.itemShares, (QMap<QString, qint64>{{"a", 12}, {"b", -1}}));
    EXPECT_FALSE(d.beneficiaryName.has_value());
    EXPECT_TRUE(AppliedDiscount::fromJson(Json::parse(R"({"id":"1","kind":"k","label":"l","percent":null,"amount_cents":1,"item_shares":null})"))
                    .itemShares.isEmpty());

    // Each text has one field of the wrong type. An amount_cents of 1.5 is refused, unlike the
    // fractional shares above.
    for (const char* text : {
             R"({"id":1,"kind":"k","label":"l","percent":null,"amount_cents":1})",
             R"({"id":"1","kind":"k","label":"l","percent":"10","amount_cents":1})",
             R"({"id":"1","kind":"k","label":"l","percent":null,"amount_cents":1.5})",
             R"({"id":"1","kind":"k","label":"l","percent":null,"amount_cents":1,"item_shares":{"a":"1"}})",
             R"({"id":"1","kind":"k","label":"l","percent":null,"amount_cents":1,"item_shares":[]})",
             R"({"id":"1","kind":"k","label":"l","percent":null,"amount_cents":1,"beneficiary_name":3})",
         }) {
        SCOPED_TRACE(text);
        EXPECT_THROW(AppliedDiscount::fromJson(Json::parse(text)), JsonTypeError);
    }
}

TEST(PromotionInfo, ReadsCouponsAndPromotions) {
    const PromotionInfo coupon = PromotionInfo::fromJson(Json::parse(
        R"({"id":4,"code":"VERANO","name":"Verano","label":"10 %","kind":"porcentaje","value":10,"category_id":3,"min_subtotal_cents":15000,"usable":true})"));
    // The key "usable" has no counterpart in the expected value; it must not upset the reading.
    EXPECT_EQ(coupon, (PromotionInfo{4, QString("VERANO"), "Verano", "10 %", "porcentaje", 10.0, 3, 15000}));
    const PromotionInfo promo = PromotionInfo::fromJson(
        Json::parse(R"({"id":5,"name":"Combo","label":"L 20","kind":"monto","value":20.5,"min_subtotal_cents":null})"));
    EXPECT_FALSE(promo.code.has_value());
    EXPECT_FALSE(promo.categoryId.has_value());
    EXPECT_EQ(promo.minSubtotalCents, 0);
    EXPECT_THROW(PromotionInfo::fromJson(Json::parse(R"({"name":"x","label":"","kind":"monto","value":1})")), JsonTypeError);
}

TEST(BenefitSettings, DefaultsAndOverrides) {
    EXPECT_EQ(BenefitSettings::fromSettings(std::nullopt, std::nullopt), (BenefitSettings{25, 35, 50, {}}));
    const BenefitSettings s = BenefitSettings::fromSettings(
        QString(R"({"senior_percent":30,"fourth_age_percent":null,"point_value_cents":100})"),
        QString(R"([{"id":1,"name":"Combo","label":"10 %","kind":"porcentaje","value":10}])"));
    EXPECT_EQ(s.seniorPercent, 30);
    // A null does not clear the value: the default of 35 stays.
    EXPECT_EQ(s.fourthAgePercent, 35);
    EXPECT_EQ(s.pointValueCents, 100);
    ASSERT_EQ(s.promotions.size(), 1);
    EXPECT_EQ(s.promotions[0].name, "Combo");
    // Text that is not JSON raises the same error type as a wrongly typed field, so callers have
    // one type to catch.
    EXPECT_THROW(BenefitSettings::fromSettings(QString("{roto"), std::nullopt), JsonTypeError);
    EXPECT_THROW(BenefitSettings::fromSettings(QString(R"({"point_value_cents":1.5})"), std::nullopt), JsonTypeError);
}
