/*
 * Pins the money arithmetic in whole cents: line totals with tax inside or on top of the price,
 * order sums, percentages, and the split of an amount over several lines. Tables of cases feed the
 * line and split tests, while separate tests push figures to the edge of 64 bits. There a sum
 * either fits exactly or is refused with CentsTooLarge. Expected values follow double arithmetic,
 * so they can differ by a cent from a decimal calculation.
 */
#include "core/domain/checked_cents.h"
#include "core/domain/discount_math.h"
#include "core/domain/order_calculator.h"

#include "qt_print.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qv;

namespace {

struct LineCase {
    const char* name;
    LineInput in;
    LineTotals out;
};

class LineTotalsTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineTotalsTest, ComputesBaseTaxAndTotal) {
    const auto& c = GetParam();
    // For "discount then tax", 2 x 11500 less 1000 is 22000; with 15 percent inside, the base is
    // 22000 / 1.15 = 19130 and the tax is the remaining 2870. With tax on top, 11500 gives 11500 x
    // 0.15 = 1725 and a total of 13225.
    EXPECT_EQ(orderCalculator.line(c.in), c.out) << c.name;
}

// {unitPrice, quantity, rate, modifiers, discount, included} -> {base, tax, total}
INSTANTIATE_TEST_SUITE_P(
    Cases, LineTotalsTest,
    ::testing::Values(
        LineCase{"included", {11500, 1, 15, 0, 0, true}, {10000, 1500, 11500}},
        LineCase{"added", {11500, 1, 15, 0, 0, false}, {11500, 1725, 13225}},
        LineCase{"half of odd price rounds up", {12345, 0.5, 0, 0, 0, true}, {6173, 0, 6173}},
        LineCase{"half of odd price with tax", {12345, 0.5, 15, 0, 0, true}, {5368, 805, 6173}},
        LineCase{"modifiers added before quantity", {12345, 1.5, 0, 100, 0, true}, {18668, 0, 18668}},
        // 45 x 0.7 is 31.499999999999996 in doubles: 31, where decimals would give 32.
        LineCase{"double product below the half", {45, 0.7, 0, 0, 0, true}, {31, 0, 31}},
        LineCase{"discount above gross", {1000, 1, 15, 0, 5000, true}, {0, 0, 0}},
        LineCase{"negative discount ignored", {1000, 1, 0, 0, -300, false}, {1000, 0, 1000}},
        LineCase{"discount then tax", {11500, 2, 15, 0, 1000, true}, {19130, 2870, 22000}},
        LineCase{"rate zero included", {999, 3, 0, 0, 0, true}, {2997, 0, 2997}},
        LineCase{"rate zero added", {999, 3, 0, 0, 0, false}, {2997, 0, 2997}},
        LineCase{"18 percent added", {1001, 1, 18, 0, 0, false}, {1001, 180, 1181}},
        LineCase{"negative price charges nothing", {-500, 1, 15, 0, 0, true}, {0, 0, 0}}),
    [](const auto& info) {
        // GoogleTest accepts letters, digits and underscores in these names, so other characters
        // become underscores. Names must still differ after that, or registration fails.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(OrderCalculator, OrderSumsLinesAndAddsTipToTotalOnly) {
    // The third line's discount exceeds its price, so it adds nothing to the subtotal or the tax.
    const QList<LineInput> lines{{11500, 1, 15, 0, 0, true}, {11500, 1, 15, 0, 0, false}, {1000, 1, 15, 0, 5000, true}};
    const OrderTotals t = orderCalculator.order(lines, 700);
    EXPECT_EQ(t.subtotalCents, 10000 + 11500 + 0);
    EXPECT_EQ(t.taxCents, 1500 + 1725);
    EXPECT_EQ(t.discountCents, 5000);  // the whole discount given, not the part the line absorbed
    // 21500 of base, 3225 of tax and the 700 tip make 25425; the discount is already inside the
    // line bases and is not taken off again.
    EXPECT_EQ(t.totalCents, 10000 + 11500 + 1500 + 1725 + 700);
}

// Half of 2^63, the first value past the top of qint64: doubling it is the smallest overflow.
constexpr qint64 cents62 = qint64(1) << 62;

// A figure that does not fit a 64-bit count of cents is refused with the till's sentence, never
// wrapped or stored as 0.
TEST(OrderCalculator, LineFiguresThatDoNotFitAreRefused) {
    // The limits are crossed at different steps: 15000 x 1e15 is 1.5e19, above the top of about
    // 9.22e18, while 8e18 fits until 18 percent raises it to 9.44e18. A rate of -100 inside the
    // price would make the divisor 1 + rate / 100 zero.
    const struct {
        const char* name;
        LineInput in;
    } cases[] = {
        {"2^62 x 2", {cents62, 2, 0, 0, 0, true}},
        {"2^62 x 3", {cents62, 3, 15, 0, 0, true}},
        {"1.5 x 2^62 x 2", {cents62 + cents62 / 2, 2, 15, 0, 0, false}},
        {"1e15 x L 150", {15000, 1e15, 15, 0, 0, true}},
        {"2 x 2^62 through the modifiers", {cents62, 1, 0, cents62, 0, true}},
        {"price and modifiers past the top", {std::numeric_limits<qint64>::max(), 1, 0, 1, 0, true}},
        {"18 percent on top of 8e18", {8'000'000'000'000'000'000, 1, 18, 0, 0, false}},
        {"a rate of -100 inside the price", {1000, 1, -100, 0, 0, true}},
        {"a rate too large to apply", {1000, 1, 1e300, 0, 0, false}},
        {"a quantity that is not a number", {1000, std::nan(""), 15, 0, 0, true}},
        {"an infinite quantity", {1000, std::numeric_limits<double>::infinity(), 15, 0, 0, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const LineTotals t = orderCalculator.line(c.in);
            ADD_FAILURE() << "priced as " << t.totalCents;
        } catch (const CentsTooLarge& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), "Los montos son demasiado grandes para sumarlos; revisa las cifras.");
        }
        // The order must pass the line's refusal on, not skip the line.
        EXPECT_THROW(orderCalculator.order({c.in}, 0), CentsTooLarge);
    }
}

TEST(OrderCalculator, LargeLinesThatFitKeepTheirArithmetic) {
    const LineTotals big = orderCalculator.line({cents62 + cents62 / 2, 1, 0, 0, 0, true});
    EXPECT_EQ(big, (LineTotals{cents62 + cents62 / 2, 0, cents62 + cents62 / 2}));
    const LineTotals taxed = orderCalculator.line({cents62, 1, 15, 0, 0, true});
    EXPECT_EQ(taxed.totalCents, cents62);
    // A double cannot hold every whole number above 2^53, so the split itself is not pinned. What
    // must hold is that base and tax add back to the gross exactly.
    EXPECT_EQ(taxed.baseCents + taxed.taxCents, cents62);
    EXPECT_GT(taxed.taxCents, 0);
    // A huge discount on a huge line leaves nothing, without wrapping the difference.
    EXPECT_EQ(orderCalculator.line({cents62, 1, 15, 0, std::numeric_limits<qint64>::max(), true}), (LineTotals{0, 0, 0}));
    // The gross is -2^63, the lowest qint64, so subtracting any discount from it directly would
    // wrap.
    EXPECT_EQ(orderCalculator.line({-cents62, 2, 15, 0, std::numeric_limits<qint64>::max(), true}), (LineTotals{0, 0, 0}));
}

TEST(OrderCalculator, OrderSumsThatDoNotFitAreRefused) {
    const LineInput half{cents62, 1, 0, 0, 0, true};
    EXPECT_THROW(orderCalculator.order({half, half}, 0), CentsTooLarge);                               // subtotal
    EXPECT_THROW(orderCalculator.order({{100, 1, 0, 0, 0, true}}, std::numeric_limits<qint64>::max()), CentsTooLarge);  // tip
    // Each line alone is valid and comes to zero; it is the sum of the two discounts that
    // overflows.
    const LineInput discounted{100, 1, 0, 0, std::numeric_limits<qint64>::max(), true};
    EXPECT_THROW(orderCalculator.order({discounted, discounted}, 0), CentsTooLarge);                   // discounts
    const LineInput taxed{8'000'000'000'000'000'000, 1, 15, 0, 0, true};
    // The bases come to about 8.96e18 and the tax to 1.04e18, and both fit; the total of 1e19 does
    // not.
    EXPECT_THROW(orderCalculator.order({taxed, {2'000'000'000'000'000'000, 1, 0, 0, 0, false}}, 0), CentsTooLarge);  // total
}

TEST(OrderCalculator, EmptyOrderIsTheTip) {
    EXPECT_EQ(orderCalculator.order({}, 250), (OrderTotals{0, 0, 0, 250}));
}

TEST(DiscountMath, PercentOfRoundsTheDoubleHalfAwayFromZero) {
    // 1 percent of 250 is 2.5, which goes to 3, and -2.5 goes to -3.
    EXPECT_EQ(DiscountMath::percentOf(250, 1), 3);
    EXPECT_EQ(DiscountMath::percentOf(-250, 1), -3);
    // 1500 x 33.3 / 100 is 499.49999999999994 in doubles: 499, where decimals would give 500.
    EXPECT_EQ(DiscountMath::percentOf(1500, 33.3), 499);
    EXPECT_EQ(DiscountMath::percentOf(10000, 10), 1000);
    EXPECT_EQ(DiscountMath::percentOf(0, 50), 0);
    // Three times 2^62 is past the top of qint64.
    EXPECT_THROW(DiscountMath::percentOf(cents62, 300), CentsTooLarge);
}

// QMap keeps its keys sorted, so the order in which a case lists its lines has no effect.
struct SplitCase {
    const char* name;
    QMap<QString, qint64> bases;
    qint64 amount;
    QMap<QString, qint64> shares;
};

class DistributeTest : public ::testing::TestWithParam<SplitCase> {};

// Shares are whole cents: 100 over three lines of 1000 gives 33 each, and the cent left over goes
// to the smallest id, "a". With bases 0, 3 and 3 and an amount of 5, "b" and "c" get 2 each and
// the leftover goes to "b", since a zero base takes nothing.
TEST_P(DistributeTest, SplitsInProportion) {
    const auto& c = GetParam();
    const auto got = DiscountMath::distribute(c.bases, c.amount);
    EXPECT_EQ(got, c.shares) << c.name;
    // Lines with a zero share stay in the result, so callers find an entry for each id they passed
    // in.
    EXPECT_EQ(got.keys(), c.bases.keys());
}

// In the large case, amount times base is about 1.2e31, beyond 64 bits, although each share fits.
// The halves come to 1.5e15 and the odd cent goes to "a".
INSTANTIATE_TEST_SUITE_P(
    Cases, DistributeTest,
    ::testing::Values(
        SplitCase{"leftover to smallest id", {{"c", 1000}, {"a", 1000}, {"b", 1000}}, 100, {{"a", 34}, {"b", 33}, {"c", 33}}},
        SplitCase{"two leftovers", {{"b", 1}, {"a", 1}, {"c", 1}}, 2, {{"a", 1}, {"b", 1}, {"c", 0}}},
        SplitCase{"amount capped at sum", {{"x", 50}, {"y", 150}}, 500, {{"x", 50}, {"y", 150}}},
        SplitCase{"all zero bases", {{"a", 0}, {"b", 0}}, 100, {{"a", 0}, {"b", 0}}},
        SplitCase{"empty", {}, 100, {}},
        SplitCase{"zero amount", {{"a", 10}}, 0, {{"a", 0}}},
        SplitCase{"negative amount", {{"a", 10}}, -5, {{"a", 0}}},
        SplitCase{"zero base gets nothing", {{"a", 0}, {"b", 3}, {"c", 3}}, 5, {{"a", 0}, {"b", 3}, {"c", 2}}},
        SplitCase{"leftover skips full line", {{"a", 1}, {"b", 100}}, 100, {{"a", 1}, {"b", 99}}},
        SplitCase{"proportional", {{"01a", 3000}, {"01b", 1000}}, 400, {{"01a", 300}, {"01b", 100}}},
        SplitCase{"code unit order: upper before lower", {{"b", 1}, {"B", 1}}, 1, {{"B", 1}, {"b", 0}}},
        SplitCase{"large values do not overflow",
                  {{"a", 4'000'000'000'000'000}, {"b", 4'000'000'000'000'000}},
                  3'000'000'000'000'001,
                  {{"a", 1'500'000'000'000'001}, {"b", 1'500'000'000'000'000}}}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

}  // namespace
