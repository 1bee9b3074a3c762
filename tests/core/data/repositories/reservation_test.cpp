/*
 * Reads reservations and waitlist entries from JSON, checks the fields, writes them out again and
 * compares the whole text, which fixes key order, nulls and time format together. A second read
 * must equal the first object. Missing or mistyped keys must end in JsonTypeError.
 */
#include "core/data/repositories/reservation.h"
#include "core/data/repositories/waitlist_entry.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(Reservation, ReadsServerTimesAndWritesThemBackAsUtc) {
    const Reservation r = Reservation::fromJson(Json::parse(R"({
        "id": 9, "code": "R-9", "name": "Luis", "phone": null, "party_size": 4,
        "starts_at": "2024-05-01T19:30:00-06:00", "status": "confirmada", "table_id": 3,
        "table_name": "Mesa 3", "occasion": "cumpleaños", "source": "web"})"));
    EXPECT_EQ(r.startsAt.timeSpec(), Qt::LocalTime);
    // 19:30 at -06:00 is 01:30 UTC on the next day, so the date moves as well as the hour.
    EXPECT_EQ(r.startsAt.toUTC(), QDateTime(QDate(2024, 5, 2), QTime(1, 30), Qt::UTC));
    EXPECT_TRUE(r.isActive());
    // The input has no notes key at all, while phone is an explicit null. Both are written back as
    // null.
    EXPECT_FALSE(r.notes.has_value());
    // Unknown keys are dropped; the time is the same instant in the UTC form.
    EXPECT_EQ(dumpJson(r.toJson()),
              R"({"id":9,"code":"R-9","name":"Luis","phone":null,"party_size":4,"starts_at":"2024-05-02T01:30:00.000Z",)"
              R"("status":"confirmada","table_id":3,"table_name":"Mesa 3","notes":null,"occasion":"cumpleaños"})");
    EXPECT_EQ(Reservation::fromJson(r.toJson()), r);

    for (const char* status : {"completada", "cancelada", "no_llego"}) {
        Reservation ended = r;
        ended.status = status;
        EXPECT_FALSE(ended.isActive());
    }
}

TEST(Reservation, RequiredKeysMustBePresentAndTyped) {
    // Leaves out phone, table_id, table_name, notes and occasion, which shows that these are
    // optional.
    const Json good = Json::parse(
        R"({"id":1,"code":"c","name":"n","party_size":2,"starts_at":"2024-05-01T10:00:00Z","status":"pendiente"})");
    EXPECT_NO_THROW(Reservation::fromJson(good));
    for (const char* key : {"id", "code", "name", "party_size", "starts_at", "status"}) {
        // A new copy for each pass, so exactly one key is missing and the failure belongs to that
        // key.
        Json broken = good;
        broken.erase(key);
        EXPECT_THROW(Reservation::fromJson(broken), JsonTypeError) << key;
    }
    Json badTime = good;
    // Still a string, so it is the parsing of the time that fails here, not the type check.
    badTime["starts_at"] = "mañana";
    EXPECT_THROW(Reservation::fromJson(badTime), JsonTypeError);
}

TEST(WaitlistEntry, DefaultsQuotedMinutesAndWritesUtc) {
    const WaitlistEntry e = WaitlistEntry::fromJson(Json::parse(
        R"({"id":"01h","name":"Eva","phone":"9999","party_size":2,"status":"avisado","created_at":"2024-05-01T12:00:00.250"})"));
    EXPECT_EQ(e.quotedMinutes, 15);
    // An entry with status "avisado" still counts as waiting.
    EXPECT_TRUE(e.isWaiting());
    // A time without zone is local (Tegucigalpa is six hours behind UTC).
    EXPECT_EQ(dumpJson(e.toJson()),
              R"({"id":"01h","name":"Eva","phone":"9999","party_size":2,"quoted_minutes":15,"status":"avisado","notes":null,"created_at":"2024-05-01T18:00:00.250Z"})");
    EXPECT_EQ(WaitlistEntry::fromJson(e.toJson()), e);
    // party_size is the text "2"; numbers in quotes are not converted.
    EXPECT_THROW(WaitlistEntry::fromJson(Json::parse(R"({"id":"x","name":"n","party_size":"2","status":"s","created_at":"2024-05-01T12:00:00Z"})")),
                 JsonTypeError);
}
