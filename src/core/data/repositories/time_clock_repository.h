#pragma once

#include "core/async/stream.h"
#include "core/data/local/app_database.h"
#include "core/data/repositories/outbox.h"
#include "core/data/repositories/time_clock_exception.h"
#include "core/domain/clock.h"
#include "core/domain/ulid.h"

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace qv {

// One time entry per shift; each mark is recorded as an operation stamped with the mark's time.
class TimeClockRepository {
public:
    explicit TimeClockRepository(const db::AppDatabase& db, Clock clock = systemNow, IdGenerator ids = Ulid::generator());

    // The new entry's id; TimeClockException when the user already has an open entry.
    QCoro::Task<QString> clockIn(qint64 userId) const;
    // Closes the open entry with the newest start and gives the worked time (never negative);
    // TimeClockException when there is none.
    QCoro::Task<std::chrono::microseconds> clockOut(qint64 userId) const;

    // The user's closed entries, newest start first, at most 10.
    Stream<QList<db::TimeEntry>> watchRecent(qint64 userId) const;
    // The user's open entry with the newest start.
    Stream<std::optional<db::TimeEntry>> watchOpen(qint64 userId) const;

    // "45 min", "2 h 05 min".
    static QString formatDuration(std::chrono::microseconds worked);

private:
    const db::AppDatabase* _db;
    Clock _clock;
    Outbox _outbox;
};

}  // namespace qv
