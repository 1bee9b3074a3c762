/*
 * Pins down the text made from amounts in cents and from item quantities, with one table of inputs
 * and expected strings for each.
 */
#include "features/orders/money.h"
#include "features/orders/quantity_label.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qv;

// The sign goes before the currency letter, so -1050 reads "-L 10.50". The smallest qint64 has no
// positive counterpart in that type, so negating it to print its digits would overflow.
TEST(Money, FormatsCentsAsLempiras) {
    const struct {
        qint64 cents;
        const char* text;
    } cases[] = {
        {0, "L 0.00"},
        {5, "L 0.05"},
        {99, "L 0.99"},
        {100, "L 1.00"},
        {100000, "L 1,000.00"},
        {123456, "L 1,234.56"},
        {99999, "L 999.99"},
        {100000000, "L 1,000,000.00"},
        {-1, "-L 0.01"},
        {-1050, "-L 10.50"},
        {-123456789, "-L 1,234,567.89"},
        {std::numeric_limits<qint64>::max(), "L 92,233,720,368,547,758.07"},
        {std::numeric_limits<qint64>::min(), "-L 92,233,720,368,547,758.08"},
    };
    for (const auto& c : cases) EXPECT_EQ(money(c.cents), QString(c.text)) << c.cents;
}

// Negative zero loses its sign. 1e20 lies beyond the qint64 range, so a plain cast to an integer
// cannot print it, and small values such as 0.000001 must not switch to an exponent.
TEST(QuantityLabel, WholeNumbersWithoutPointOthersShortest) {
    const struct {
        double quantity;
        const char* text;
    } cases[] = {
        {3.0, "3"},       {2.0, "2"},   {0.0, "0"},         {-0.0, "0"},       {1.5, "1.5"},
        {0.5, "0.5"},     {0.25, "0.25"}, {0.1, "0.1"},     {1.0 / 3, "0.3333333333333333"},
        {-2.0, "-2"},     {-0.75, "-0.75"}, {99.0, "99"},   {1e15, "1000000000000000"},
        {1e20, "100000000000000000000"}, {0.000001, "0.000001"},
    };
    for (const auto& c : cases) EXPECT_EQ(quantityLabel(c.quantity), QString(c.text)) << c.quantity;
}
