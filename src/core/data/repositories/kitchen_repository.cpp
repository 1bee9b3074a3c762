/*
 * Groups order lines into kitchen tickets, lists lines that are ready for a waiter, and moves
 * lines forward. The two watches rerun buildTickets or buildReadyItems as a job whenever a table
 * they name changes, and each run reads everything it needs in one transaction. advance writes the
 * line statuses those jobs select on, so moving a line is what makes it leave a ticket or appear
 * as ready. It also updates the order's status and enqueues the operation in the same transaction.
 */
#include "core/data/repositories/kitchen_repository.h"

#include "core/data/local/query.h"
#include "core/domain/line_rank.h"
#include "core/domain/op_types.h"
#include "core/domain/payload_time.h"
#include "core/domain/status_words.h"

#include <QLocale>

#include <cmath>
#include <stdexcept>

namespace qv {

using namespace qv::db;

namespace {

// Stands in for the station name when a line has no station or its station is not in the table.
const QString defaultStationName = QStringLiteral("Cocina");

QHash<qint64, QString> tableNames(Tx& tx) {
    QHash<qint64, QString> names;
    for (const auto& t : tx.get(select(tx.db().diningTables()))) names.insert(t.id, t.name);
    return names;
}

// Reads the open lines first, then loads orders, tables, stations and modifiers once each into
// hashes, so the number of queries does not grow with the number of lines.
QList<KitchenTicket> buildTickets(Tx& tx, std::optional<qint64> stationId) {
    const auto& d = tx.db();
    const auto& items = d.orderItems();
    auto q = select(items).where(items.status.isIn(QStringList{lineStatus::enviado, lineStatus::enPreparacion}));
    // Asking for one station leaves out lines without a station, since a null id equals nothing in
    // SQL.
    if (stationId) q.where(items.kitchenStationId.equals(*stationId));
    // Lines sent together share one sentAt, so the id settles their order and keeps tickets stable
    // between runs.
    q.orderBy({items.sentAt.asc(), items.id.asc()});
    const auto lines = tx.get(q);
    if (lines.isEmpty()) return {};

    QStringList orderIds, lineIds;
    QSet<QString> seenOrders;
    lineIds.reserve(lines.size());
    for (const auto& l : lines) {
        if (!seenOrders.contains(l.orderId)) {
            seenOrders.insert(l.orderId);
            orderIds << l.orderId;
        }
        lineIds << l.id;
    }
    QHash<QString, Order> orders;
    for (auto& o : tx.get(select(d.orders()).where(d.orders().id.isIn(orderIds)))) orders.insert(o.id, o);
    const auto tables = tableNames(tx);
    QHash<qint64, QString> stations;
    for (const auto& s : tx.get(select(d.kitchenStations()))) stations.insert(s.id, s.name);
    QHash<QString, QStringList> modifierNames;
    const auto& mods = d.orderItemModifiers();
    for (const auto& m : tx.get(select(mods).where(mods.orderItemId.isIn(lineIds))))
        modifierNames[m.orderItemId] << m.name;

    // Groups keep the position of their first line; a busy kitchen has hundreds of open lines,
    // so each line finds its group by hash.
    using Key = std::pair<QString, std::optional<qint64>>;
    // `keys` and `groups` run in parallel: index i is the same ticket in both, and the two hashes
    // below hold that index. Append to both or neither.
    QList<Key> keys;
    QList<QList<OrderItem>> groups;
    QHash<QString, QHash<qint64, qsizetype>> groupOf;  // order id -> station -> group
    QHash<QString, qsizetype> groupWithoutStation;     // order id -> group of its lines without station
    for (const auto& l : lines) {
        qsizetype at = -1;
        if (l.kitchenStationId) at = groupOf[l.orderId].value(*l.kitchenStationId, -1);
        else at = groupWithoutStation.value(l.orderId, -1);
        if (at >= 0) {
            groups[at] << l;
            continue;
        }
        // The size before the append is the index the new group will get. Lines A/station 1,
        // B/station 1, A/station 1, A/no station land in groups 0, 1, 0 and 2.
        if (l.kitchenStationId) groupOf[l.orderId].insert(*l.kitchenStationId, keys.size());
        else groupWithoutStation.insert(l.orderId, keys.size());
        keys << Key{l.orderId, l.kitchenStationId};
        groups << QList<OrderItem>{l};
    }

    QList<KitchenTicket> tickets;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const auto order = orders.constFind(keys[i].first);
        // Lines whose order row is not found give no ticket.
        if (order == orders.constEnd()) continue;
        const auto& group = groups[i];
        const auto station = keys[i].second;
        KitchenTicket t;
        t.orderId = order->id;
        t.number = order->number;
        t.destination = KitchenRepository::destination(*order, tables);
        t.stationId = station;
        t.stationName = station && stations.contains(*station) ? stations.value(*station) : defaultStationName;
        // Lines are sorted by sentAt, so the first of the group carries its earliest time.
        t.sentAt = group.first().sentAt.value_or(order->openedAt);
        for (const auto& l : group) t.lines << KitchenLine{l, modifierNames.value(l.id)};
        tickets << t;
    }
    return tickets;
}

QList<ReadyItem> buildReadyItems(Tx& tx, qint64 waiterId) {
    const auto& d = tx.db();
    const auto& items = d.orderItems();
    const auto& orders = d.orders();
    // The waiter is stored on the order, not on the line, hence the join; a line without an order
    // row drops out.
    const auto rows = tx.getJoined(
        join(select(items)
                 .where(items.status.equals(lineStatus::listo) && orders.waiterId.equals(waiterId))
                 .orderBy({items.id.asc()}),
             {innerJoin(orders, orders.id.equalsExp(items.orderId))}));
    if (rows.isEmpty()) return {};
    const auto tables = tableNames(tx);
    QList<ReadyItem> ready;
    ready.reserve(rows.size());
    for (const auto& row : rows) {
        const OrderItem line = row.read(items);
        const Order order = row.read(orders);
        ready << ReadyItem{line.id, order.id, KitchenRepository::destination(order, tables),
                           KitchenRepository::readyLabel(line.quantity, line.productName)};
    }
    return ready;
}

}  // namespace

KitchenRepository::KitchenRepository(const AppDatabase& db, Clock clock, IdGenerator ids)
    : _db(&db), _clock(std::move(clock)), _outbox(std::move(ids)) {}

// The first match wins: partner, known table, then channel. A partner order shows the external
// reference and falls back to its own number, so it never shows a table even if it has one.
QString KitchenRepository::destination(const Order& order, const QHash<qint64, QString>& tableNames) {
    if (order.partnerName)
        return *order.partnerName + QLatin1Char(' ') + order.externalReference.value_or(order.number);
    // A table id missing from the hash is passed over, and the channel or the bare number is shown
    // instead.
    if (order.tableId && tableNames.contains(*order.tableId)) return tableNames.value(*order.tableId);
    if (order.channel == orderChannel::llevar) return QStringLiteral("Para llevar ") + order.number;
    if (order.channel == orderChannel::domicilio) return QStringLiteral("Domicilio ") + order.number;
    return order.number;
}

QString KitchenRepository::readyLabel(double quantity, const QString& productName) {
    const QString q = std::trunc(quantity) == quantity ? QString::number(quantity, 'f', 0)
                                                       : QString::number(quantity, 'f', QLocale::FloatingPointShortest);
    return q + QStringLiteral(" × ") + productName;
}

Stream<QList<KitchenTicket>> KitchenRepository::watchTickets(std::optional<qint64> stationId) const {
    // Only the lines are watched: a change to an order, table, station or modifier alone shows
    // with the next change of the lines.
    return _db->engine().watchJob<QList<KitchenTicket>>([stationId](Tx& tx) { return buildTickets(tx, stationId); },
                                                        {_db->orderItems().actualTableName()});
}

Stream<QList<ReadyItem>> KitchenRepository::watchReadyFor(qint64 waiterId) const {
    // Orders are watched as well because the waiter and the destination are read from the order
    // row.
    return _db->engine().watchJob<QList<ReadyItem>>([waiterId](Tx& tx) { return buildReadyItems(tx, waiterId); },
                                                    {_db->orderItems().actualTableName(), _db->orders().actualTableName()});
}

// Lines only move forward: the ranks of the current and target statuses decide, so a late or
// repeated request cannot pull a line back. Ids that belong to another order are ignored by the
// query.
QCoro::Task<int> KitchenRepository::advance(QString orderId, QStringList lineIds, QString targetStatus) const {
    const std::optional<int> targetRank = lineRank(targetStatus);
    // Thrown before the transaction starts; as this is a coroutine, the caller receives it on
    // awaiting the task.
    if (!targetRank)
        throw std::invalid_argument("not a kitchen stage: " + targetStatus.toStdString());
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    co_return co_await _db->transaction([orderId, lineIds, targetStatus, target = *targetRank, now, outbox](Tx& tx) {
        const auto& d = tx.db();
        const auto& items = d.orderItems();
        const auto lines = tx.get(select(items)
                                      .where(items.orderId.equals(orderId) && items.id.isIn(lineIds))
                                      .orderBy({items.createdAt.asc(), items.id.asc()}));
        QStringList moved;
        for (const auto& l : lines) {
            // Voided lines stay voided, and pending lines have to go through sendToKitchen first,
            // which gives them their sentAt.
            if (l.status == lineStatus::anulado || l.status == lineStatus::pendiente) continue;
            const auto rank = lineRank(l.status);
            if (rank && *rank < target) moved << l.id;
        }
        // With nothing to move there is no write and no operation, so a second identical call
        // gives 0.
        if (moved.isEmpty()) return 0;

        tx.update(items, items.id.isIn(moved), OrderItemsCompanion{.status = targetStatus});

        const auto& orders = d.orders();
        if (const auto order = tx.getSingleOrNull(select(orders).where(orders.id.equals(orderId)))) {
            QStringList statuses;
            // Read again after the update, and for the whole order: the derived status depends on
            // the new statuses and on lines this call did not touch.
            for (const auto& l : tx.get(select(items).where(items.orderId.equals(orderId)))) statuses << l.status;
            const QString derived = derivedOrderStatus(order->status, statuses);
            if (derived != order->status)
                tx.update(orders, orders.id.equals(orderId), OrdersCompanion{.status = derived});
        }

        Json payload = Json::object();
        // Carries the ids that moved, not the ones requested. If three were asked for and one was
        // already at the target, two are listed.
        Json ids = Json::array();
        for (const auto& id : moved) ids.push_back(toStd(id));
        payload["item_ids"] = std::move(ids);
        payload["status"] = toStd(targetStatus);
        payload["at"] = toStd(payloadTime(now));
        outbox.enqueue(tx, opType::itemsAdvance, orderId, payload, now);
        return static_cast<int>(moved.size());
    });
}

}  // namespace qv
