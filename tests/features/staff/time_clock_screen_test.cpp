/*
 * Drives the staff clock screen by clicks and taps against a test database and checks what it
 * shows, what it queues in the outbox and whether it asks for a sync. The fixture holds one shared
 * time that both the repository and the screen's ticker read, so assigning to it moves the
 * recorded times and the running counter together. Each test sets the time and any earlier shifts,
 * opens the screen, waits for its state, then presses. Results arrive through the event loop, so
 * they are waited for before being compared.
 */
#include "features/staff/time_clock_screen.h"

#include "core/data/local/query.h"
#include "core/providers/sync_providers.h"
#include "features/staff/time_clock_providers.h"
#include "support/await.h"
#include "support/floor_harness.h"
#include "support/tap.h"
#include "support/wait.h"
#include "ui/kit/button.h"
#include "ui/kit/state_view.h"
#include "ui/kit/text.h"

#include <QTest>
#include <gtest/gtest.h>

#include <chrono>

using namespace qv;
using qv::test::await;
using qv::test::waitUntil;

namespace {

// Shared by session() and by the shifts that tests write straight through the repository, so those
// shifts belong to the person the screen is opened for.
constexpr qint64 userId = 7;

// "Now" is whatever the test sets; the screen's 30-second tick is shortened and reads the same time.
struct TimeClockFixture : ::testing::Test {
    // Declared before the harness because members are built in this order and the overrides below
    // read it. Tests assign through the pointer, so both clocks see the new time without being
    // rebuilt.
    std::shared_ptr<QDateTime> now = std::make_shared<QDateTime>(QDate(2026, 3, 5), QTime(8, 5));
    test::FloorHarness h{{
        timeClockRepositoryProvider.overrideWith([this](Ref& ref) {
            // The repository's clock holds its own reference to the time rather than the fixture's
            // this, so it stays valid for as long as the repository lives.
            auto clock = now;
            return std::make_shared<TimeClockRepository>(ref.watch(databaseProvider), [clock] { return *clock; });
        }),
        timeClockTickProvider.overrideWith(TickerSpec{std::chrono::milliseconds(20), [this] { return *now; }}),
    }};

    // The terminal code is what makes the session connected: with it a successful mark asks for a
    // sync, without it the mark is only written locally.
    Session session(bool connected = true) {
        Session s;
        s.role = AppRole::mesero;
        s.displayName = QString::fromUtf8("Ana Castillo");
        s.userId = userId;
        if (connected) s.terminalCode = QStringLiteral("T01");
        return s;
    }
    TimeClockScreen* open(bool connected = true) { return h.show(new TimeClockScreen(*h.container, session(connected))); }
    // Counts the queued writes of one type by reading the outbox table itself, so it shows what
    // was stored whatever the screen says.
    int ops(const QString& type) {
        const auto& t = h.database->outboxOps();
        return static_cast<int>(await(h.database->get(db::select(t).where(t.type.equals(type)))).size());
    }
    void press(TimeClockScreen* s) { QTest::mouseClick(s->clockButton(), Qt::LeftButton); }
};

}  // namespace

TEST_F(TimeClockFixture, ClockInAndOutShowTheRunningShiftAndTheClosedOne) {
    auto* screen = open();
    ASSERT_TRUE(waitUntil([&] { return screen->state()->state() == ui::StateView::State::Content; }));
    EXPECT_EQ(screen->stateLine()->text(), "No has marcado entrada");
    EXPECT_EQ(screen->clockButton()->text(), "Marcar entrada");
    EXPECT_FALSE(screen->recentHeading()->isVisible());

    press(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->clockButton()->text() == "Marcar salida"; }));
    EXPECT_EQ(h.messageText(), QString::fromUtf8("Entrada marcada. ¡Buen turno!"));
    EXPECT_EQ(screen->stateLine()->text(), QString::fromUtf8("Trabajando desde las 08:05 · 0 min"));
    EXPECT_EQ(ops("clock.in"), 1);
    // The sync is asked for after the mark is written, so the count may still be 0 when the label
    // has already changed.
    EXPECT_TRUE(waitUntil([&] { return h.syncRuns() == 1; }));

    // 47 minutes stay below the hour and show no hour part; 123 minutes are 2 x 60 + 3, shown as 2
    // h 03 min with the minutes padded to two digits.
    for (const auto& [minutes, worked] : {std::pair{47, "47 min"}, std::pair{123, "2 h 03 min"}}) {
        const QString text = QString::fromLatin1(worked);
        *now = QDateTime(QDate(2026, 3, 5), QTime(8, 5)).addSecs(minutes * 60);
        // Moving the time changes nothing by itself: the line is rewritten at a later tick, which
        // comes every 20 ms here.
        EXPECT_TRUE(waitUntil([&] {
            return screen->stateLine()->text() == QString::fromUtf8("Trabajando desde las 08:05 · ") + text;
        })) << screen->stateLine()->text().toStdString();
    }

    press(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->clockButton()->text() == "Marcar entrada"; }));
    EXPECT_EQ(h.messageText(), QString::fromUtf8("Salida marcada. Trabajaste 2 h 03 min."));
    ASSERT_TRUE(waitUntil([&] { return screen->recentRows().size() == 1; }));
    // The shift closes at the last time set above: 08:05 plus 123 minutes is 10:08.
    EXPECT_EQ(screen->recentRows()[0], std::pair(QString::fromUtf8("05/03 · 08:05 a 10:08"), QString("2 h 03 min")));
    EXPECT_EQ(ops("clock.out"), 1);
    // The count runs over the whole test: one run for the clock-in and one for the clock-out.
    EXPECT_TRUE(waitUntil([&] { return h.syncRuns() == 2; }));
}

TEST_F(TimeClockFixture, ADoublePressNeverOpensASecondShift) {
    auto* screen = open(false);
    ASSERT_TRUE(waitUntil([&] { return screen->state()->state() == ui::StateView::State::Content; }));
    press(screen);
    // Checked straight after the click, with no wait in between: the button must be disabled while
    // the press is handled, or the next press would get through.
    EXPECT_FALSE(screen->clockButton()->isEnabled());
    press(screen);  // ignored while the first call runs
    // The label alone does not show that the call has ended, so the test also waits for the button
    // to take presses again.
    ASSERT_TRUE(waitUntil([&] { return screen->clockButton()->text() == "Marcar salida" && screen->clockButton()->isEnabled(); }));
    // A second press that went through would have queued its write as it was handled, ahead of
    // the statements that count.
    EXPECT_EQ(ops("clock.in"), 1);
    EXPECT_EQ(ops("clock.out"), 0);
    // A demonstration terminal clocks without asking for a sync.
    EXPECT_EQ(h.syncRuns(), 0);
}

// "Marcar entrada" becomes "Marcar salida" in the same place: the second tap of a double tap
// must not end the shift it just opened.
TEST_F(TimeClockFixture, ADoubleTapDoesNotClockOutTheShiftItOpened) {
    auto* screen = open();
    ASSERT_TRUE(waitUntil([&] { return screen->state()->state() == ui::StateView::State::Content; }));
    // Taken in window coordinates before the first tap, so the later taps land on the same place
    // whatever the button has become by then.
    const QPoint spot = screen->clockButton()->mapTo(&h.window, screen->clockButton()->rect().center());
    // The taps carry their own times, so the gaps of 200 ms and 2000 ms are exact and do not
    // depend on how long the waits between them last.
    const quint64 t0 = test::freshTapTime();
    ASSERT_TRUE(test::tapAt(&h.window, spot, t0));
    ASSERT_TRUE(waitUntil([&] {
        return screen->clockButton()->text() == "Marcar salida" && screen->clockButton()->isEnabled();
    }));
    ASSERT_TRUE(test::tapAt(&h.window, spot, t0 + 200));
    // Refused at the press: the button is not busy with a clock-out.
    EXPECT_TRUE(screen->clockButton()->isEnabled());
    EXPECT_EQ(screen->clockButton()->text(), "Marcar salida");
    EXPECT_EQ(h.messageText(), QString::fromUtf8("Entrada marcada. ¡Buen turno!"));
    EXPECT_EQ(ops("clock.in"), 1);
    EXPECT_EQ(ops("clock.out"), 0);

    // The same spot 2000 ms after the first tap does clock out, which shows that the earlier
    // refusal came from the short gap and not from the place.
    ASSERT_TRUE(test::tapAt(&h.window, spot, t0 + 2000));
    ASSERT_TRUE(waitUntil([&] { return screen->clockButton()->text() == "Marcar entrada"; }));
    EXPECT_EQ(ops("clock.out"), 1);
}

TEST_F(TimeClockFixture, ARefusedMarkShowsTheRepositorysMessage) {
    // A shift opened on another terminal that this screen has not seen yet.
    test::FloorHarness stale{{
        openTimeEntryProvider.overrideWith([](Ref&, qint64) {
            // The stream says once that no shift is open and then stays silent, so the screen goes
            // on offering a clock-in while the database already holds an open shift.
            return Stream<std::optional<db::TimeEntry>>([](Sink<std::optional<db::TimeEntry>> sink) {
                sink.data(std::nullopt);
                return Subscription();
            });
        }),
    }};
    // Written to this harness's own database, not the fixture's, and before the screen opens. The
    // repository then finds the open shift and refuses the second one.
    await(TimeClockRepository(*stale.database).clockIn(userId));
    auto* screen = stale.show(new TimeClockScreen(*stale.container, session()));
    ASSERT_TRUE(waitUntil([&] { return screen->state()->state() == ui::StateView::State::Content; }));
    QTest::mouseClick(screen->clockButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return stale.messageText() == "Ya marcaste tu entrada."; }));
    EXPECT_TRUE(screen->clockButton()->isEnabled());
    // A refused mark writes nothing new, so no sync is asked for even though the session is
    // connected.
    EXPECT_EQ(stale.syncRuns(), 0);
}

TEST_F(TimeClockFixture, RecentShiftsListTheLatestTenWithTheirDurations) {
    // Works on the harness's database with the fixture's time, so each assignment to the time
    // below dates the next mark.
    TimeClockRepository repo(*h.database, [this] { return *now; });
    // Eleven closed shifts of 59 min, 60 min, ... on consecutive days, then an open one.
    for (int day = 0; day < 11; ++day) {
        *now = QDateTime(QDate(2026, 3, 1 + day), QTime(9, 0));
        await(repo.clockIn(userId));
        *now = now->addSecs((59 + day) * 60);
        await(repo.clockOut(userId));
    }
    *now = QDateTime(QDate(2026, 3, 20), QTime(9, 0));
    // Left open on the newest date: if open shifts were listed, 20/03 would take the first row
    // instead of 11/03.
    await(repo.clockIn(userId));
    auto* screen = open();
    // Eleven shifts are closed but ten are listed, newest first, so the one of 01/03 with 59
    // minutes drops out. Day 10 gives 59 + 10 = 69 minutes, the first row; day 1 gives 60 minutes,
    // the last.
    ASSERT_TRUE(waitUntil([&] { return screen->recentRows().size() == 10; }));
    const auto rows = screen->recentRows();
    EXPECT_EQ(rows.first(), std::pair(QString::fromUtf8("11/03 · 09:00 a 10:09"), QString("1 h 09 min")));
    EXPECT_EQ(rows[8], std::pair(QString::fromUtf8("03/03 · 09:00 a 10:01"), QString("1 h 01 min")));
    EXPECT_EQ(rows.last(), std::pair(QString::fromUtf8("02/03 · 09:00 a 10:00"), QString("1 h 00 min")));
}

TEST_F(TimeClockFixture, AClockInAfterNowCountsAsZero) {
    // The shift starts at 09:00 while the fixture's time is 08:05, a difference of minus 55
    // minutes that has to show as 0.
    await(TimeClockRepository(*h.database, [] { return QDateTime(QDate(2026, 3, 5), QTime(9, 0)); }).clockIn(userId));
    auto* screen = open();
    ASSERT_TRUE(waitUntil([&] { return screen->clockButton()->text() == "Marcar salida"; }));
    // Until the first tick of the injected clock the line counts from the machine's clock.
    EXPECT_TRUE(waitUntil([&] { return screen->stateLine()->text() == QString::fromUtf8("Trabajando desde las 09:00 · 0 min"); }))
        << screen->stateLine()->text().toStdString();
    // The clock-out is stamped 08:05, before its own clock-in, and its message must also stop at 0
    // minutes.
    press(screen);
    ASSERT_TRUE(waitUntil([&] { return h.messageText() == "Salida marcada. Trabajaste 0 min."; }));
}

TEST_F(TimeClockFixture, Screenshots) {
    TimeClockRepository repo(*h.database, [this] { return *now; });
    // Three closed shifts of 480, 487 and 494 minutes give the picture different durations; the
    // open one then runs from 08:05 to 10:08.
    for (int day = 0; day < 3; ++day) {
        *now = QDateTime(QDate(2026, 3, 2 + day), QTime(8, 0));
        await(repo.clockIn(userId));
        *now = now->addSecs((8 * 60 + 7 * day) * 60);
        await(repo.clockOut(userId));
    }
    *now = QDateTime(QDate(2026, 3, 5), QTime(8, 5));
    await(repo.clockIn(userId));
    *now = QDateTime(QDate(2026, 3, 5), QTime(10, 8));
    auto* screen = open();
    ASSERT_TRUE(waitUntil([&] { return screen->recentRows().size() == 3; }));
    h.screenshots("time_clock");
}
