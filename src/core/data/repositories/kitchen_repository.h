#pragma once

#include "core/async/stream.h"
#include "core/data/local/app_database.h"
#include "core/data/repositories/kitchen_ticket.h"
#include "core/data/repositories/outbox.h"
#include "core/data/repositories/ready_item.h"
#include "core/domain/clock.h"
#include "core/domain/ulid.h"

#include <QCoroTask>
#include <QHash>
#include <QStringList>

#include <optional>

namespace qv {

// The kitchen's view of the order lines: tickets per order and station, moving lines forward, and
// each waiter's lines ready to serve.
class KitchenRepository {
public:
    explicit KitchenRepository(const db::AppDatabase& db, Clock clock = systemNow, IdGenerator ids = Ulid::generator());

    // Tickets of lines sent or in preparation, for one station or all.
    Stream<QList<KitchenTicket>> watchTickets(std::optional<qint64> stationId = std::nullopt) const;
    // Moves the chosen lines of the order forward to `targetStatus` (one of the five ranked line
    // words, else std::invalid_argument and nothing written), derives the order's status and records
    // "items.advance". Gives the number of lines that moved.
    QCoro::Task<int> advance(QString orderId, QStringList lineIds, QString targetStatus) const;
    // Ready lines of the waiter's orders.
    Stream<QList<ReadyItem>> watchReadyFor(qint64 waiterId) const;

    // Where an order goes: partner and reference, table name, or channel and number.
    static QString destination(const db::Order& order, const QHash<qint64, QString>& tableNames);
    // "2 × Pupusa", "0.5 × Pupusa".
    static QString readyLabel(double quantity, const QString& productName);

private:
    const db::AppDatabase* _db;
    Clock _clock;
    Outbox _outbox;
};

}  // namespace qv
