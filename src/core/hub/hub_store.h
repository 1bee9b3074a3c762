#pragma once

#include "core/data/local/app_database.h"
#include "core/domain/clock.h"
#include "core/hub/local_op_applier.h"
#include "core/hub/relayed_op.h"

#include <QCoroTask>
#include <QList>

namespace qv {

// The hub's relay log ("relay_ops"): every relayed operation that reaches the hub, once each,
// numbered in order of arrival. Operations of other terminals are applied here as they are
// stored, in the same transaction as their row.
class HubStore {
public:
    static constexpr int pageSize = 500;
    // A page read from the log also stays below this many bytes of JSON, far below what a
    // terminal takes in one answer; one operation always goes, alone when it is larger.
    static constexpr qint64 pageBytes = 1024 * 1024;
    // The largest operation (its JSON form) the log takes: alone in a page it still fits a
    // terminal's answer with room to spare. A larger one could never be served back.
    static constexpr qint64 maxOpBytes = 6 * 1024 * 1024;
    static bool servable(const RelayedOp& op);

    explicit HubStore(const db::AppDatabase& db, const LocalOpApplier& applier, Clock clock = systemNow);

    // Stores each new operation of the relayed kinds and, with `applyLocally`, applies it; one
    // already in the log is neither stored nor applied again. Stops at the first failure and
    // rethrows it: the operations before it stay stored and applied, the failing one stays
    // stored when its application failed, the ones after it are not stored.
    QCoro::Task<void> accept(QList<RelayedOp> ops, bool applyLocally = true) const;
    // The same inside the caller's transaction; returns the failure instead of throwing, so the
    // caller can commit what went before it.
    std::exception_ptr accept(db::Tx& tx, const QList<RelayedOp>& ops, bool applyLocally, const QDateTime& now) const;

    // At most `pageSize` logged operations after `seq`, ascending, within `pageBytes` (the first
    // one always): each the operation's JSON form with "seq" in front.
    QCoro::Task<QList<Json>> since(qint64 seq) const;
    // The id of the operation logged at `seq`, empty when none is. A terminal keeps the id at its
    // place: another id there means the log went back and grew again.
    QCoro::Task<QString> opAt(qint64 seq) const;
    // The highest number in the log, 0 when it is empty. Lower than a number a terminal read
    // before only when the log went back (the file restored from a copy).
    QCoro::Task<qint64> highest() const;

    // This hub's identity, made once for the terminal's file and kept: terminals key the numbers
    // they have read by it, so the same hub under a new address continues where it was.
    QCoro::Task<QString> identity() const;

    QDateTime now() const { return _clock(); }

private:
    const db::AppDatabase* _db;
    const LocalOpApplier* _applier;
    Clock _clock;
};

}  // namespace qv
