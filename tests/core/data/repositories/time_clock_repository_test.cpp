/*
 * Drives clock-in and clock-out through a movable clock, then compares the stored shifts with the
 * operations recorded beside them. Tests set *now before a call, because that instant becomes the
 * mark, the payload and the operation's creation time. Rows put in directly set up states such as
 * two open shifts for one user. Refusals are checked by their Spanish sentence and by what stayed
 * unwritten.
 */
#include "core/data/repositories/time_clock_repository.h"
#include "repo_fixture.h"
#include "support/wait.h"

using namespace qv;
using namespace qv::db;
using qv::test::await;
using namespace std::chrono;

namespace {

class TimeClockTest : public qv::test::RepoFixture {
protected:
    // Built while the fixture is being constructed, after its RepoFixture base, so db has to exist
    // before SetUp would run.
    TimeClockRepository clock_{*db, clock(), qv::test::sequentialIds()};

    // Oldest clock-in first; the tests index into the result and depend on that order.
    QList<TimeEntry> entries(qint64 user) {
        const auto& t = db->timeEntries();
        return await(db->get(select(t).where(t.userId.equals(user)).orderBy({t.clockInAt.asc()})));
    }
    // Writes the row straight to the table, so no operation is recorded and opCount() stays at 0.
    void insertEntry(const QString& id, qint64 user, const QDateTime& in, std::optional<QDateTime> out = std::nullopt) {
        auto c = TimeEntriesCompanion::insert({.id = id, .userId = user, .clockInAt = in});
        c.clockOutAt = out;
        await(db->insert(db->timeEntries(), c));
    }
    // Returns an empty string when nothing is thrown, which fails the comparison with the expected
    // sentence. Another exception type passes through and fails the test.
    QString messageOf(std::function<void()> f) {
        try {
            f();
        } catch (const TimeClockException& e) {
            return e.message;
        }
        return {};
    }
};

TEST_F(TimeClockTest, ClockInThenOutRecordsBothMarks) {
    *now = qv::test::localTime(2024, 5, 1, 8, 0, 0);
    const QString id = await(clock_.clockIn(7));
    *now = qv::test::localTime(2024, 5, 1, 16, 30, 0);
    EXPECT_EQ(await(clock_.clockOut(7)), hours(8) + minutes(30));
    const auto e = entries(7);
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0].id, id);
    EXPECT_EQ(e[0].clockOutAt, *now);
    const auto recorded = ops();
    ASSERT_EQ(recorded.size(), 2);
    EXPECT_EQ(recorded[0].type, "clock.in");
    EXPECT_EQ(recorded[0].aggregateId, id);
    // 08:00 local is written as 14:00 UTC, so the expected text relies on test local time being
    // six hours behind UTC.
    EXPECT_EQ(recorded[0].payload, R"({"at":"2024-05-01T14:00:00.000Z"})");
    EXPECT_EQ(recorded[0].createdAt, e[0].clockInAt);
    EXPECT_EQ(recorded[1].type, "clock.out");
    EXPECT_EQ(recorded[1].payload, R"({"at":"2024-05-01T22:30:00.000Z"})");
    EXPECT_EQ(recorded[1].createdAt, *e[0].clockOutAt);
}

TEST_F(TimeClockTest, SecondClockInRefused) {
    await(clock_.clockIn(7));
    EXPECT_EQ(messageOf([&] { await(clock_.clockIn(7)); }), "Ya marcaste tu entrada.");
    EXPECT_EQ(entries(7).size(), 1);
    // The refused call must leave neither a second row nor a second operation.
    EXPECT_EQ(opCount(), 1);
    await(clock_.clockIn(8));  // another user is not affected
}

TEST_F(TimeClockTest, ClockOutWithoutEntryRefused) {
    insertEntry("closed", 7, *now, now->addSecs(60));
    insertEntry("colleague", 8, *now);  // another user's open shift is not this user's
    EXPECT_EQ(messageOf([&] { await(clock_.clockOut(7)); }), "No tienes una entrada marcada.");
    EXPECT_EQ(opCount(), 0);
    EXPECT_EQ(entries(8)[0].clockOutAt, std::nullopt);
}

TEST_F(TimeClockTest, TwoOpenEntriesCloseNewestOnly) {
    const QDateTime base = qv::test::localTime(2024, 5, 1, 8, 0);
    insertEntry("older", 7, base);
    insertEntry("newer", 7, base.addSecs(3600));
    EXPECT_EQ(messageOf([&] { await(clock_.clockIn(7)); }), "Ya marcaste tu entrada.");
    *now = base.addSecs(2 * 3600);
    // Clock-ins at 08:00 and 09:00, clock-out at 10:00: one hour, counted from the newer entry.
    EXPECT_EQ(await(clock_.clockOut(7)), hours(1));
    const auto e = entries(7);
    EXPECT_EQ(e[0].clockOutAt, std::nullopt);
    EXPECT_EQ(e[1].clockOutAt, *now);
    EXPECT_EQ(ops().last().aggregateId, "newer");
}

TEST_F(TimeClockTest, ClockSetBackGivesZeroWorkedTime) {
    *now = qv::test::localTime(2024, 5, 1, 8, 0, 0);
    await(clock_.clockIn(7));
    *now = qv::test::localTime(2024, 5, 1, 7, 0, 0);
    const auto worked = await(clock_.clockOut(7));
    EXPECT_EQ(worked, microseconds(0));
    EXPECT_EQ(TimeClockRepository::formatDuration(worked), "0 min");
    const auto e = entries(7);
    // The clock went back from 08:00 to 07:00, so the exit is stored as 08:00, never before the
    // entry; the payload carries that same adjusted time.
    EXPECT_EQ(e[0].clockOutAt, e[0].clockInAt);
    EXPECT_EQ(ops().last().payload, R"({"at":"2024-05-01T14:00:00.000Z"})");
}

// Seconds are cut off, not rounded. Minutes get two digits once there are hours, and hours run
// past 24 instead of turning into days.
TEST_F(TimeClockTest, FormatDuration) {
    const QList<std::pair<microseconds, QString>> cases{
        {seconds(59), "0 min"},
        {minutes(59) + seconds(59), "59 min"},
        {hours(1), "1 h 00 min"},
        {minutes(135), "2 h 15 min"},
        {hours(25) + minutes(5), "25 h 05 min"},
    };
    for (const auto& [d, text] : cases) EXPECT_EQ(TimeClockRepository::formatDuration(d), text);
}

TEST_F(TimeClockTest, WatchesShowOpenAndLastTenClosed) {
    const QDateTime base = qv::test::localTime(2024, 4, 1, 8, 0);
    for (int day = 0; day < 12; ++day)
        insertEntry(QString("d%1").arg(day, 2, 10, QLatin1Char('0')), 7, base.addDays(day), base.addDays(day).addSecs(3600));
    // The latest shift of all belongs to user 8; it would head the list if the user filter were
    // lost.
    insertEntry("other", 8, base.addDays(20), base.addDays(20).addSecs(60));

    // Declared before the subscriptions, so these lists outlive the callbacks that append to them.
    QList<QList<TimeEntry>> recent;
    QList<std::optional<TimeEntry>> open;
    auto s1 = clock_.watchRecent(7).listen(nullptr, [&](const auto& v) { recent << v; });
    auto s2 = clock_.watchOpen(7).listen(nullptr, [&](const auto& v) { open << v; });
    ASSERT_TRUE(qv::test::waitUntil([&] { return !recent.isEmpty() && !open.isEmpty(); }));
    ASSERT_EQ(recent.last().size(), 10);
    EXPECT_EQ(recent.last().first().id, "d11");
    // Twelve closed shifts, d00 to d11: the newest ten run from d11 down to d02.
    EXPECT_EQ(recent.last().last().id, "d02");
    EXPECT_EQ(open.last(), std::nullopt);

    *now = base.addDays(30);
    const QString id = await(clock_.clockIn(7));
    ASSERT_TRUE(qv::test::waitUntil([&] { return open.last().has_value(); }));
    EXPECT_EQ(open.last()->id, id);
    EXPECT_EQ(recent.last().first().id, "d11");  // the open entry is never listed
}

}  // namespace
