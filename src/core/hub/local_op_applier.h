#pragma once

#include "core/data/local/app_database.h"
#include "core/domain/clock.h"
#include "core/domain/order_calculator.h"
#include "core/hub/relayed_op.h"

#include <QCoroTask>
#include <QDateTime>

namespace qv {

// Replays the relayed order, kitchen and payment operations of other terminals on this
// terminal's own tables, so its screens show what the others did while the server is away.
// Records no outbox operation: the terminal that recorded the change sends it to the server.
//
// A payload that does not have the keys or kinds the writer gives fails with JsonTypeError
// (a format failure); other failures (the database) come as they are.
class LocalOpApplier {
public:
    explicit LocalOpApplier(const db::AppDatabase& db, OrderCalculator calculator = orderCalculator,
                            Clock clock = systemNow);

    // One transaction; nothing of the operation stays when it fails. Types outside the relayed
    // kinds do nothing.
    QCoro::Task<void> apply(RelayedOp op) const;
    // The same inside the caller's transaction; `now` is read by the caller before it.
    void apply(db::Tx& tx, const RelayedOp& op, const QDateTime& now) const;

    QDateTime now() const { return _clock(); }
    const db::AppDatabase& database() const { return *_db; }

private:
    const db::AppDatabase* _db;
    OrderCalculator _calculator;
    Clock _clock;
};

}  // namespace qv
