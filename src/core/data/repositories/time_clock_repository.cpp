/*
 * Records shifts as time entries: clocking in inserts a row without an end, clocking out fills
 * that end in, and a null clockOutAt is what marks a shift as open. Both read the clock once, then
 * write the row and its outbox operation in one transaction. The two streams split the same table
 * into open and closed entries.
 */
#include "core/data/repositories/time_clock_repository.h"

#include "core/data/local/query.h"
#include "core/domain/op_types.h"
#include "core/domain/payload_time.h"

namespace qv {

using namespace qv::db;

namespace {
// Clock operations carry only the time of the mark, and are stamped with it.
void recordMark(Tx& tx, const Outbox& outbox, const QString& type, const QString& entryId, const QDateTime& at) {
    Json payload = Json::object();
    payload["at"] = toStd(payloadTime(at));
    outbox.enqueue(tx, type, entryId, payload, at);
}
}  // namespace

TimeClockRepository::TimeClockRepository(const AppDatabase& db, Clock clock, IdGenerator ids)
    : _db(&db), _clock(std::move(clock)), _outbox(std::move(ids)) {}

QCoro::Task<QString> TimeClockRepository::clockIn(qint64 userId) const {
    const QDateTime now = _clock();
    // Copied so that the lambda does not capture `this` and does not depend on the repository
    // still existing when it runs.
    const Outbox outbox = _outbox;
    return _db->transaction([userId, now, outbox](Tx& tx) {
        const auto& entries = tx.db().timeEntries();
        // Checked in the same transaction as the insert, because an answer obtained earlier could
        // be outdated by the time the row is written.
        if (tx.count(entries, entries.userId.equals(userId) && entries.clockOutAt.isNull()) > 0)
            throw TimeClockException(TimeClockException::alreadyClockedIn);
        // Names the entry and, as aggregate id, both of its clock operations; enqueue draws a
        // separate id for each operation.
        const QString id = outbox.ids()();
        tx.insert(entries, TimeEntriesCompanion::insert({.id = id, .userId = userId, .clockInAt = now}));
        recordMark(tx, outbox, opType::clockIn, id, now);
        return id;
    });
}

QCoro::Task<std::chrono::microseconds> TimeClockRepository::clockOut(qint64 userId) const {
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    return _db->transaction([userId, now, outbox](Tx& tx) {
        const auto& entries = tx.db().timeEntries();
        // If several entries are open, only the one with the newest start is closed and the others
        // stay open.
        const auto open = tx.get(select(entries)
                                     .where(entries.userId.equals(userId) && entries.clockOutAt.isNull())
                                     .orderBy({entries.clockInAt.desc()})
                                     .limit(1));
        if (open.isEmpty()) throw TimeClockException(TimeClockException::notClockedIn);
        const TimeEntry& entry = open.first();
        // A clock set back since the start gives an empty shift, never a negative one.
        const QDateTime out = now < entry.clockInAt ? entry.clockInAt : now;
        // The row, the operation and the result all use `out`, so they agree: a start at 08:00
        // with the clock now reading 07:50 stores 08:00 and returns 0.
        tx.update(entries, entries.id.equals(entry.id), TimeEntriesCompanion{.clockOutAt = std::optional<QDateTime>(out)});
        recordMark(tx, outbox, opType::clockOut, entry.id, out);
        return std::chrono::microseconds(entry.clockInAt.msecsTo(out) * 1000);
    });
}

Stream<QList<TimeEntry>> TimeClockRepository::watchRecent(qint64 userId) const {
    const auto& entries = _db->timeEntries();
    // A running shift is left out and appears only in watchOpen until clockOut sets its end.
    return _db->watch(select(entries)
                          .where(entries.userId.equals(userId) && entries.clockOutAt.isNotNull())
                          .orderBy({entries.clockInAt.desc()})
                          .limit(10));
}

Stream<std::optional<TimeEntry>> TimeClockRepository::watchOpen(qint64 userId) const {
    const auto& entries = _db->timeEntries();
    return _db->watchSingleOrNull(select(entries)
                                      .where(entries.userId.equals(userId) && entries.clockOutAt.isNull())
                                      .orderBy({entries.clockInAt.desc()})
                                      .limit(1));
}

QString TimeClockRepository::formatDuration(std::chrono::microseconds worked) {
    // Seconds are dropped, not rounded: 125 min 59 s counts as 125 minutes, which splits into 2
    // hours and 5, padded to "2 h 05 min". Exactly 60 minutes gives "1 h 00 min".
    const qint64 minutes = worked.count() / 60'000'000;
    if (minutes < 60) return QString::number(minutes) + QStringLiteral(" min");
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    return QString::number(hours) + QStringLiteral(" h ") + QString::number(rest).rightJustified(2, QLatin1Char('0')) +
           QStringLiteral(" min");
}

}  // namespace qv
