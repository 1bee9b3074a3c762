/*
 * Pins the exact text that receipts show for amounts, dates and quantities. Amounts come in as
 * whole cents and go out either as figures with thousands separators or as Spanish words. The
 * tables include negative amounts and the points where the wording changes.
 */
#include "core/printing/receipt_format.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(AmountInWords, TableOfAmounts) {
    // The amount splits at 100: 2100 cents are 21 lempiras and 00/100. The sign is dropped, so
    // -150 reads like 150. Only exactly one lempira takes the singular. CIEN is for a bare
    // hundred, and CIENTO appears once units or tens follow, as in 101 or 110.
    const std::pair<qint64, const char*> cases[] = {
        {0, "CERO LEMPIRAS CON 00/100"},
        {100, "UN LEMPIRA CON 00/100"},
        {150, "UN LEMPIRA CON 50/100"},
        {-150, "UN LEMPIRA CON 50/100"},
        {2100, "VEINTIUN LEMPIRAS CON 00/100"},
        {10000, "CIEN LEMPIRAS CON 00/100"},
        {11000, "CIENTO DIEZ LEMPIRAS CON 00/100"},
        {100000, "MIL LEMPIRAS CON 00/100"},
        {10000000, "CIEN MIL LEMPIRAS CON 00/100"},
        {100100000, "UN MILLON MIL LEMPIRAS CON 00/100"},
        {123456789, "UN MILLON DOSCIENTOS TREINTA Y CUATRO MIL QUINIENTOS SESENTA Y SIETE LEMPIRAS CON 89/100"},
        {200000000, "DOS MILLONES LEMPIRAS CON 00/100"},
        // further cases of the same rules
        {5, "CERO LEMPIRAS CON 05/100"},
        {3000, "TREINTA LEMPIRAS CON 00/100"},
        {9999, "NOVENTA Y NUEVE LEMPIRAS CON 99/100"},
        {10100, "CIENTO UN LEMPIRAS CON 00/100"},
        {2900000, "VEINTINUEVE MIL LEMPIRAS CON 00/100"},
        {99999999900, "NOVECIENTOS NOVENTA Y NUEVE MILLONES NOVECIENTOS NOVENTA Y NUEVE MIL NOVECIENTOS NOVENTA Y "
                      "NUEVE LEMPIRAS CON 00/100"},
        {100000000000, "MIL MILLONES LEMPIRAS CON 00/100"},
    };
    for (const auto& [cents, words] : cases) EXPECT_EQ(amountInWords(cents), words) << cents;
    // The smallest qint64 ends in 08 and has no positive counterpart, so negating it in the same
    // type would overflow. Its cents must still come out right.
    EXPECT_TRUE(amountInWords(std::numeric_limits<qint64>::min()).endsWith("CON 08/100"));
}

TEST(ReceiptFormat, Money) {
    const std::pair<qint64, const char*> cases[] = {
        {123456, "L 1,234.56"}, {-5, "-L 0.05"},          {0, "L 0.00"},   {100000000, "L 1,000,000.00"},
        {99, "L 0.99"},         {-123456, "-L 1,234.56"}, {10000, "L 100.00"}, {100000, "L 1,000.00"},
    };
    for (const auto& [cents, text] : cases) EXPECT_EQ(receipt::money(cents), text) << cents;
}

TEST(ReceiptFormat, DateTwoAndQuantity) {
    EXPECT_EQ(receipt::date(QDateTime(QDate(2024, 3, 5), QTime(14, 7))), "05/03/2024 14:07");
    EXPECT_EQ(receipt::date(QDateTime(QDate(2024, 12, 25), QTime(0, 0))), "25/12/2024 00:00");
    EXPECT_EQ(receipt::two(5), "05");
    // Two digits are a minimum: longer numbers are not cut.
    EXPECT_EQ(receipt::two(123), "123");
    EXPECT_EQ(receipt::quantity(2.0), "2");
    EXPECT_EQ(receipt::quantity(1.0), "1");
    EXPECT_EQ(receipt::quantity(1.5), "1.5");
    EXPECT_EQ(receipt::quantity(1.25), "1.25");
    EXPECT_EQ(receipt::quantity(0.1), "0.1");
    // Whole quantities of any size print whole.
    EXPECT_EQ(receipt::quantity(1e15), "1000000000000000");
    // Above 2^53, about 9e15, a double no longer holds each whole number, yet the output must stay
    // plain digits without an exponent.
    EXPECT_EQ(receipt::quantity(1e16), "10000000000000000");
    EXPECT_EQ(receipt::quantity(-3e17), "-300000000000000000");
}
