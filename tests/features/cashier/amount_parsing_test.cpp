/*
 * Checks how text typed at the till becomes whole cents or piece counts, and how cents are split
 * and added up. Tables of input and expected result drive the parameterized tests for
 * parseCents(), AmountValidator, splitEvenly() and BlindCount::parseCount(). Plain tests cover
 * readCents(), which tells a too large amount from text that is no amount, and
 * BlindCount::counts(), whose result goes on to BlindCount::total(). Amounts are qint64 cents
 * throughout, and maxTypedCents is the edge many rows sit on. No state passes from one case to the
 * next.
 */
#include "features/cashier/amount_validator.h"
#include "features/cashier/blind_count.h"
#include "features/cashier/cashier_providers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qv;

namespace {

// An empty cents means the text must be refused, which is not the same as reading zero: "0"
// expects 0, while "" expects std::nullopt.
struct CentsCase {
    const char* input;
    std::optional<qint64> cents;
};

class ParseCents : public ::testing::TestWithParam<CentsCase> {};

TEST_P(ParseCents, ReadsAmountsAsTheCashierTypesThem) {
    const CentsCase& c = GetParam();
    EXPECT_EQ(parseCents(QString::fromUtf8(c.input)), c.cents) << c.input;
}

// The digits after a lone comma decide what it means: "12,50" has two, so the comma is a decimal
// mark and gives 1250, while "1,234" has three and gives 123400. A dot is only ever a decimal
// mark, so "12.345" is refused. A capital L and spaces are dropped even between digits, which is
// why "5L0" reads as 50.00.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseCents,
    ::testing::Values(
        CentsCase{"12", 1200}, CentsCase{"12.5", 1250}, CentsCase{"12,5", 1250}, CentsCase{"12,50", 1250},
        CentsCase{"12.50", 1250}, CentsCase{"12.05", 1205}, CentsCase{"00012", 1200},
        // three digits after a lone comma: a thousands separator
        CentsCase{"1,234", 123400}, CentsCase{"1,234.5", 123450}, CentsCase{"1,234,567", 123456700},
        CentsCase{"L5", 500}, CentsCase{"5 L", 500}, CentsCase{"L 5", 500}, CentsCase{"L 1 250.50", 125050},
        CentsCase{"  L 1,500  ", 150000}, CentsCase{"5L0", 5000}, CentsCase{"0", 0}, CentsCase{"0.0", 0},
        CentsCase{"0,00", 0}, CentsCase{"999,999,999.99", 99999999999},
        // refusals
        CentsCase{"12,", std::nullopt}, CentsCase{",5", std::nullopt}, CentsCase{".5", std::nullopt},
        CentsCase{"12.345", std::nullopt}, CentsCase{"1.234,56", std::nullopt}, CentsCase{"1,2,3", std::nullopt},
        CentsCase{"", std::nullopt}, CentsCase{"   ", std::nullopt}, CentsCase{"L", std::nullopt},
        CentsCase{"L L  L", std::nullopt}, CentsCase{"-5", std::nullopt}, CentsCase{"+5", std::nullopt},
        CentsCase{"5l", std::nullopt}, CentsCase{"abc", std::nullopt}, CentsCase{"1.2.3", std::nullopt},
        CentsCase{"١٢", std::nullopt},          // Arabic-Indic digits
        CentsCase{"１２", std::nullopt},        // full-width digits
        CentsCase{"12e3", std::nullopt}, CentsCase{"0x10", std::nullopt},
        CentsCase{"12345678901234567890", std::nullopt},  // 20 digits: past 64-bit cents
        // above the bound of every typed amount: no amount
        CentsCase{"1000000000", std::nullopt}, CentsCase{"9999999999999999", std::nullopt},
        CentsCase{"92233720368547758", std::nullopt}, CentsCase{"92233720368547759", std::nullopt},
        CentsCase{"99999999999999999.99", std::nullopt}));

// Written as an amount but above the bound (or past 64-bit cents) is told apart from text that
// is no amount.
TEST(ReadCents, TooLargeIsToldFromNoAmount) {
    // "1,000,000,000.00" is 100000000000 cents, one above the bound. "92233720368547758.08" is
    // 9223372036854775808 cents, one above the largest qint64, so it has to be noticed without the
    // value wrapping round.
    for (const char* big : {"12345678901234567890", "92233720368547759", "92233720368547758.08", "L 99,999,999,999,999,999.99",
                            "92233720368547758", "1,000,000,000.00", "1000000000"}) {
        const TypedCents r = readCents(QString::fromUtf8(big));
        EXPECT_FALSE(r.cents.has_value()) << big;
        EXPECT_TRUE(r.tooLarge) << big;
    }
    // The last text has more digits than 64 bits can hold but ends in x, so being well formed has
    // to be settled before size is reported.
    for (const char* other : {"abc", "", "1.2.3", "-5", "99999999999999999999x"}) {
        const TypedCents r = readCents(QString::fromUtf8(other));
        EXPECT_FALSE(r.cents.has_value()) << other;
        EXPECT_FALSE(r.tooLarge) << other;
    }
    // Pins the bound itself, 99999999999 cents, and shows that it is inclusive.
    EXPECT_EQ(readCents("L 999,999,999.99").cents, maxTypedCents);
}

// saysTooLarge is kept apart from state because Invalid has two causes: "abc" is Invalid with no
// refusal to show, "1000000000" is Invalid with one.
struct ValidatorCase {
    const char* text;
    qint64 maxCents;
    QValidator::State state;
    bool saysTooLarge;
};

class AmountFieldTakes : public ::testing::TestWithParam<ValidatorCase> {};

TEST_P(AmountFieldTakes, WhatCanStillBeReadAndFits) {
    const ValidatorCase& c = GetParam();
    AmountValidator v(nullptr, c.maxCents);
    // validate() takes both arguments by non-const reference, so they need to be named variables.
    // The position stands at the end, as after typing the last character.
    QString text = QString::fromUtf8(c.text);
    int pos = static_cast<int>(text.size());
    EXPECT_EQ(v.validate(text, pos), c.state) << c.text;
    EXPECT_EQ(v.refusal().has_value(), c.saysTooLarge) << c.text;
    if (c.saysTooLarge) EXPECT_EQ(*v.refusal(), amountTooLargeMessage());
}

constexpr qint64 kBound = maxTypedCents;

// Intermediate is for text that more typing can still complete, such as "12.". "1000000000." is
// just as unfinished, but no further digit can make it smaller, so it is Invalid at once. The rows
// with 9'999'999'999 show that the limit comes from the constructor: "100000000" fits under kBound
// but not there.
INSTANTIATE_TEST_SUITE_P(
    Table, AmountFieldTakes,
    ::testing::Values(ValidatorCase{"12.5", kBound, QValidator::Acceptable, false},
                      ValidatorCase{"12.", kBound, QValidator::Intermediate, false},
                      ValidatorCase{"L ", kBound, QValidator::Intermediate, false},
                      ValidatorCase{"abc", kBound, QValidator::Invalid, false},
                      ValidatorCase{"999,999,999.99", kBound, QValidator::Acceptable, false},
                      ValidatorCase{"1000000000", kBound, QValidator::Invalid, true},
                      ValidatorCase{"12345678901234567", kBound, QValidator::Invalid, true},
                      ValidatorCase{"92233720368547758.08", kBound, QValidator::Invalid, true},
                      // unfinished, but already past the bound before its decimal mark
                      ValidatorCase{"1000000000.", kBound, QValidator::Invalid, true},
                      ValidatorCase{"123,456,789,012,345,678,", kBound, QValidator::Invalid, true},
                      ValidatorCase{"99999999.99", 9'999'999'999, QValidator::Acceptable, false},
                      ValidatorCase{"100000000", 9'999'999'999, QValidator::Invalid, true},
                      ValidatorCase{"100000000.", 9'999'999'999, QValidator::Invalid, true},
                      ValidatorCase{"99999999,9", 9'999'999'999, QValidator::Acceptable, false}));

struct SplitCase {
    qint64 total;
    int count;
    QList<qint64> parts;
};

class SplitEvenly : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitEvenly, FirstPartsCarryTheOddCents) {
    const SplitCase& c = GetParam();
    const QList<qint64> parts = splitEvenly(c.total, c.count);
    EXPECT_EQ(parts, c.parts);
    qint64 sum = 0;
    for (qint64 p : parts) sum += p;
    // A count of zero gives an empty list whose sum is 0 whatever the total, as in the row with
    // 10, so the sum is compared only from one part upwards.
    if (c.count >= 1) EXPECT_EQ(sum, c.total);
}

// 1000 in 3 parts is 333 each with 1 cent over, which goes to the first part: 334, 333, 333. With
// 5 cents in 6 parts the share is 0 and the first five get one cent each.
INSTANTIATE_TEST_SUITE_P(Table, SplitEvenly,
                         ::testing::Values(SplitCase{1000, 3, {334, 333, 333}}, SplitCase{1001, 2, {501, 500}},
                                           SplitCase{5, 6, {1, 1, 1, 1, 1, 0}}, SplitCase{0, 4, {0, 0, 0, 0}},
                                           SplitCase{777, 1, {777}}, SplitCase{12000, 6, {2000, 2000, 2000, 2000, 2000, 2000}},
                                           SplitCase{10, 0, {}}));

struct CountCase {
    const char* text;
    qint64 count;
};

class BlindCountParse : public ::testing::TestWithParam<CountCase> {};

// The parser has no separate failure value: refused text comes back as 0, the same as a blank
// field.
TEST_P(BlindCountParse, OnlyBoundedAsciiDigitsCount) {
    EXPECT_EQ(BlindCount::parseCount(QString::fromUtf8(GetParam().text)), GetParam().count) << GetParam().text;
}

// Spaces are ignored around the number but not inside it, so "1 2" is 0 and not 12. The highest
// count accepted is 999999.
INSTANTIATE_TEST_SUITE_P(Table, BlindCountParse,
                         ::testing::Values(CountCase{"3", 3}, CountCase{"  12 ", 12}, CountCase{"", 0},
                                           CountCase{"2.5", 0}, CountCase{"-2", 0}, CountCase{"+2", 0},
                                           CountCase{"1 2", 0}, CountCase{"x", 0}, CountCase{"٣", 0},
                                           CountCase{"999999", 999999}, CountCase{"1000000", 0},
                                           CountCase{"99999999999999999999", 0}));

TEST(BlindCount, BillsThenLooseCoinsInCents) {
    QMap<qint64, QString> bills;
    // The key is the value of the bill in cents and the text is what was typed for it, so this is
    // two bills of 500.00.
    bills[50000] = "2";
    bills[100] = "abc";
    const auto counts = BlindCount::counts(bills, "12.50");
    // Nine bill values, largest first, and the loose coins make ten entries, including values
    // missing from the map. The size is asserted because the index below relies on it.
    ASSERT_EQ(counts.size(), 10);
    EXPECT_EQ(counts.first(), (std::pair<qint64, qint64>{50000, 2}));
    EXPECT_EQ(counts[8], (std::pair<qint64, qint64>{100, 0}));
    // Loose coins are stored as pieces worth one cent, so total() can multiply and add them like
    // bills: 2 x 50000 + 0 x 100 + 1250 x 1 = 101250.
    EXPECT_EQ(counts.last(), (std::pair<qint64, qint64>{1, 1250}));
    EXPECT_EQ(BlindCount::total(counts), 101250);

    // Blank everywhere counts nothing; absurd coins count nothing rather than overflowing.
    EXPECT_EQ(BlindCount::total(BlindCount::counts({}, "")), 0);
    // In cents this text would be 9999999999999999900, more than a qint64 holds.
    EXPECT_EQ(BlindCount::total(BlindCount::counts({}, "99999999999999999")), 0);
}

}  // namespace
