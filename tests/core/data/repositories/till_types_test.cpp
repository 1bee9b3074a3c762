/*
 * Checks the small value types around the till. Branch details and invoice ranges are read from
 * JSON, with defaults or refusals for absent and mistyped keys, and ranges are also formatted and
 * written back. The last test works out the expected cash of a session and how far a count is from
 * it. The deadline cases rely on the process running in Tegucigalpa time.
 */
#include "core/domain/branch_info.h"
#include "core/domain/close_result.h"
#include "core/domain/invoice_range_info.h"
#include "core/domain/session_summary.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// A valid range that the tests below alter one value at a time, so a failure points to that value.
Json rangeJson(const char* deadline = "2025-06-30") {
    return Json{{"id", 4},           {"cai", "ABC-123"},  {"prefix", "000-001-01-"},
                {"range_start", 1}, {"range_end", 500}, {"next_number", 37},
                {"deadline", deadline}};
}

}  // namespace

TEST(BranchInfo, ReadsAllKeysAndIgnoresOthers) {
    // brand and offers are not read and must do no harm, whatever their type. The whole number 12
    // is accepted for a percentage held as a double.
    const auto b = BranchInfo::fromJson(parseJson(QStringLiteral(
        R"({"name":"Centro","legal_name":"Comidas S.A.","rtn":"0801","address":"Calle 1","phone":"2222",)"
        R"("suggested_tip_percent":12,"brand":{"x":1},"offers":[]})")));
    EXPECT_EQ(b.name, "Centro");
    EXPECT_EQ(b.legalName, "Comidas S.A.");
    EXPECT_EQ(b.rtn, "0801");
    EXPECT_EQ(b.address, "Calle 1");
    EXPECT_EQ(b.phone, "2222");
    EXPECT_DOUBLE_EQ(b.suggestedTipPercent, 12.0);
}

TEST(BranchInfo, OptionalKeysAndTipDefault) {
    // legal_name is absent and rtn is null; both must read as empty.
    const auto b = BranchInfo::fromJson(Json{{"name", "Centro"}, {"rtn", nullptr}});
    EXPECT_FALSE(b.legalName);
    EXPECT_FALSE(b.rtn);
    EXPECT_DOUBLE_EQ(b.suggestedTipPercent, 10.0);
    EXPECT_DOUBLE_EQ(BranchInfo::fromJson(Json{{"name", "C"}, {"suggested_tip_percent", 7.5}}).suggestedTipPercent, 7.5);
}

TEST(BranchInfo, MissingOrMistypedValuesFail) {
    EXPECT_THROW(BranchInfo::fromJson(Json{{"legal_name", "x"}}), JsonTypeError);
    EXPECT_THROW(BranchInfo::fromJson(Json{{"name", 5}}), JsonTypeError);
    EXPECT_THROW(BranchInfo::fromJson(Json{{"name", "C"}, {"phone", 2222}}), JsonTypeError);
    // The default of 10 is for an absent key. A mistyped one is an error and does not fall back to
    // it.
    EXPECT_THROW(BranchInfo::fromJson(Json{{"name", "C"}, {"suggested_tip_percent", "10"}}), JsonTypeError);
    // A value that is not an object at all must raise the same error type as a bad key.
    EXPECT_THROW(BranchInfo::fromJson(Json::array()), JsonTypeError);
}

TEST(InvoiceRangeInfo, ReadsTheRangeWithABareDateAsLocalMidnight) {
    const auto r = InvoiceRangeInfo::fromJson(rangeJson());
    EXPECT_EQ(r.id, 4);
    EXPECT_EQ(r.cai, "ABC-123");
    EXPECT_EQ(r.prefix, "000-001-01-");
    EXPECT_EQ(r.rangeStart, 1);
    EXPECT_EQ(r.rangeEnd, 500);
    EXPECT_EQ(r.nextNumber, 37);
    EXPECT_EQ(r.deadline, QDateTime(QDate(2025, 6, 30), QTime(0, 0)));
}

TEST(InvoiceRangeInfo, ADeadlineWithAZoneOffsetIsTheLocalDateOfThatInstant) {
    // Tegucigalpa is UTC-6: 03:00 UTC on 1 July is still 30 June here.
    const auto utc = InvoiceRangeInfo::fromJson(rangeJson("2025-07-01T03:00:00Z"));
    EXPECT_EQ(utc.deadline.date(), QDate(2025, 6, 30));
    EXPECT_EQ(utc.toJson()["deadline"], "2025-06-30");

    // 01:30 at +02:00 is 23:30 UTC on 30 June, which is 17:30 here, so the local date is a day
    // before the one in the text.
    const auto plus = InvoiceRangeInfo::fromJson(rangeJson("2025-07-01T01:30:00.000+02:00"));
    EXPECT_EQ(plus.deadline.date(), QDate(2025, 6, 30));
    EXPECT_EQ(plus.toJson()["deadline"], "2025-06-30");

    // The offset equals the local one, so the date must stay. The fraction is finer than the
    // milliseconds QDateTime keeps; rounding it up would carry the deadline into 1 July.
    const auto endOfDay = InvoiceRangeInfo::fromJson(rangeJson("2025-06-30T23:59:59.999999-06:00"));
    EXPECT_EQ(endOfDay.deadline.date(), QDate(2025, 6, 30));
    EXPECT_EQ(endOfDay.toJson()["deadline"], "2025-06-30");

    // Without a zone the text is taken as local time, so date and hour stay as written.
    const auto local = InvoiceRangeInfo::fromJson(rangeJson("2025-07-01T23:30:00"));
    EXPECT_EQ(local.deadline, QDateTime(QDate(2025, 7, 1), QTime(23, 30)));
}

TEST(InvoiceRangeInfo, EveryKeyIsRequiredWithItsType) {
    for (const char* key : {"id", "cai", "prefix", "range_start", "range_end", "next_number", "deadline"}) {
        Json missing = rangeJson();
        missing.erase(key);
        EXPECT_THROW(InvoiceRangeInfo::fromJson(missing), JsonTypeError) << key;
    }
    Json mistyped = rangeJson();
    mistyped["next_number"] = "37";
    EXPECT_THROW(InvoiceRangeInfo::fromJson(mistyped), JsonTypeError);
    // The type is right, but a day-first date is not an accepted form.
    EXPECT_THROW(InvoiceRangeInfo::fromJson(rangeJson("30/06/2025")), JsonTypeError);
}

TEST(InvoiceRangeInfo, FormatZeroFillsToEightDigitsAndNeverCuts) {
    const auto r = InvoiceRangeInfo::fromJson(rangeJson());
    EXPECT_EQ(r.format(37), "000-001-01-00000037");
    EXPECT_EQ(r.format(12345678), "000-001-01-12345678");
    // Eight digits is a minimum width, so a ninth digit makes the number longer and is not
    // dropped.
    EXPECT_EQ(r.format(123456789), "000-001-01-123456789");
}

TEST(InvoiceRangeInfo, ToJsonKeepsTheKeyOrderAndWritesTheDateAlone) {
    const auto r = InvoiceRangeInfo::fromJson(rangeJson("2025-06-30T18:00:00"));
    // The argument replaces next_number in the output alone; r still holds 37, as the call without
    // an argument shows.
    EXPECT_EQ(dumpJson(r.toJson(38)),
              R"({"id":4,"cai":"ABC-123","prefix":"000-001-01-","range_start":1,"range_end":500,)"
              R"("next_number":38,"deadline":"2025-06-30"})");
    EXPECT_EQ(r.toJson()["next_number"], 37);
    // Writing drops the 18:00, so reading back gives midnight of the same day, equal to the range
    // built from the bare date.
    EXPECT_EQ(InvoiceRangeInfo::fromJson(r.toJson()), InvoiceRangeInfo::fromJson(rangeJson()));
}

TEST(CloseResult, ExpectedCashAndDifference) {
    SessionSummary s;
    s.openingCents = 50000;
    s.cashSalesCents = 23000;
    s.cashTipsCents = 2000;
    s.cashInCents = 5000;
    s.cashOutCents = 3000;
    s.tipsCents = 2000;
    // 50000 + 23000 + 2000 + 5000 - 3000 = 77000. tipsCents is not added on top of cashTipsCents;
    // counting it too would give 79000.
    EXPECT_EQ(s.expectedCashCents(), 77000);
    // Counted less expected: negative when cash is missing, positive when there is too much.
    EXPECT_EQ((CloseResult{s, 76500}.differenceCents()), -500);
    EXPECT_EQ((CloseResult{s, 77000}.differenceCents()), 0);
    EXPECT_EQ((CloseResult{s, 78000}.differenceCents()), 1000);
}
