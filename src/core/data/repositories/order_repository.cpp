/*
 * Opens orders, changes their lines, sends them to the kitchen, and cancels or moves them. Every
 * writing method takes the time once, copies its collaborators into a lambda and runs it as one
 * transaction: check, write rows, enqueue the operation, so a thrown error undoes all of it.
 * Adding, removing and voiding lines go through recalculate afterwards, which keeps the order's
 * totals equal to its remaining lines. A line must be pending to be removed; once sent it can only
 * be voided. The watch methods only read.
 */
#include "core/data/repositories/order_repository.h"

#include "core/printing/ticket_request.h"

#include "core/data/local/query.h"
#include "core/domain/checked_cents.h"
#include "core/domain/op_types.h"
#include "core/domain/payload_time.h"
#include "core/domain/status_words.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace qv {

using namespace qv::db;

// These texts are what voidItems returns when it refuses; an empty optional from it means the
// request was accepted.
const QString OrderRepository::voidReasonTooShort = QStringLiteral("Escribe el motivo de la anulación.");
const QString OrderRepository::voidLineGone = QStringLiteral("Ese renglón ya no está en el pedido.");
const QString OrderRepository::voidLineCharged =
    QStringLiteral("Ya se cobró: para quitarlo se anula la factura en la caja.");
const QString OrderRepository::voidLinePending =
    QStringLiteral("Todavía no se envía a cocina: ese se quita, no se anula.");
const QString OrderRepository::voidLinePreparing =
    QStringLiteral("Ya se está preparando: pídele a la caja o al encargado que lo anule.");

namespace {

// The syncState row under this key holds the number the next order will take, not the last one
// used.
const QString nextOrderNumberKey = QStringLiteral("next_order_number");

// Keeps the key in the payload with a null value when there is nothing to send, unlike the
// optional keys in `open`, which are left out.
Json nullable(const std::optional<qint64>& v) { return v ? Json(*v) : Json(nullptr); }
Json nullable(const std::optional<QString>& v) { return v ? Json(toStd(*v)) : Json(nullptr); }

Json idList(const QStringList& ids) {
    Json list = Json::array();
    for (const QString& id : ids) list.push_back(toStd(id));
    return list;
}

QStringList idsOf(const QList<OrderItem>& lines) {
    QStringList ids;
    ids.reserve(lines.size());
    for (const auto& l : lines) ids << l.id;
    return ids;
}

// Sorted like the other line queries here, by creation and then id, so lines created at the same
// moment keep one order.
QList<OrderItem> linesById(Tx& tx, const QStringList& ids) {
    const auto& items = tx.db().orderItems();
    return tx.get(select(items).where(items.id.isIn(ids)).orderBy({items.createdAt.asc(), items.id.asc()}));
}

// Every table that points to the order becomes free.
void freeTablesOf(Tx& tx, const QString& orderId) {
    const auto& tables = tx.db().diningTables();
    tx.update(tables, tables.currentOrderId.equals(orderId),
              DiningTablesCompanion{.status = tableStatus::libre, .currentOrderId = std::optional<QString>()});
}

}  // namespace

OrderRepository::OrderRepository(const AppDatabase& db, OrderCalculator calculator, Clock clock, IdGenerator ids)
    : _db(&db), _calculator(calculator), _clock(std::move(clock)), _outbox(std::move(ids)) {}

// Takes a number and advances the counter. Call it in the transaction that inserts the order: a
// rollback then returns the number, and no two orders share one. A stored 41 with terminal code T1
// gives T1-000041 and leaves 42.
QString OrderRepository::nextNumber(Tx& tx, const QString& terminalCode) {
    const auto& state = tx.db().syncState();
    const auto row = tx.getSingleOrNull(select(state).where(state.key.equals(nextOrderNumberKey)));
    // Without a row, or with text that is not a number, counting starts at 1.
    qint64 n = 1;
    if (row) {
        bool ok = false;
        const qint64 stored = row->value.trimmed().toLongLong(&ok);
        // A counter at the top of the range cannot advance; treat it like an unreadable one.
        if (ok && stored < std::numeric_limits<qint64>::max()) n = stored;
    }
    tx.insertOnConflictUpdate(state, SyncStateCompanion::insert({.key = nextOrderNumberKey, .value = QString::number(n + 1)}));
    // Six is a minimum width: 1000000 keeps its seven digits.
    return terminalCode + QLatin1Char('-') + QString::number(n).rightJustified(6, QLatin1Char('0'));
}

// Rebuilds the order's totals from the lines as the transaction sees them now, so call it after
// the line change, not before. The order must exist, since a single row is expected.
void OrderRepository::recalculate(Tx& tx, const QString& orderId, const OrderCalculator& calculator) {
    const auto& items = tx.db().orderItems();
    const auto& orders = tx.db().orders();
    // Voided lines stay in the table as a record but no longer count towards the totals.
    const auto lines = tx.get(select(items).where(items.orderId.equals(orderId) && items.status.notEquals(lineStatus::anulado)));
    const Order order = tx.getSingle(select(orders).where(orders.id.equals(orderId)));
    QList<LineInput> inputs;
    inputs.reserve(lines.size());
    for (const auto& l : lines)
        inputs.push_back({l.unitPriceCents, l.quantity, l.taxRatePercent, l.modifiersCents, l.discountCents, l.priceIncludesTax});
    // The tip goes in as stored on the order and is not written back; only the four totals below
    // change.
    const OrderTotals t = calculator.order(inputs, order.tipCents);
    tx.update(orders, orders.id.equals(orderId),
              OrdersCompanion{.subtotalCents = t.subtotalCents,
                              .discountCents = t.discountCents,
                              .taxCents = t.taxCents,
                              .totalCents = t.totalCents});
}

QCoro::Task<QString> OrderRepository::open(OpenOrderRequest r) const {
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    return _db->transaction([r, now, outbox](Tx& tx) {
        const auto& d = tx.db();
        // The first call gets the outbox's generator and the second makes an id, so orders, lines
        // and operations draw on the same source.
        const QString id = outbox.ids()();
        const QString number = nextNumber(tx, r.terminalCode);

        auto order = OrdersCompanion::insert({.id = id, .number = number, .channel = r.channel, .openedAt = now});
        order.tableId = r.tableId;
        order.waiterId = r.waiterId;
        order.partnerId = r.partnerId;
        order.partnerName = r.partnerName;
        order.externalReference = r.externalReference;
        order.guests = qint64(1);
        tx.insert(d.orders(), order);

        // Order and table point at each other. freeTablesOf later finds the table through
        // currentOrderId, so both sides are set here together.
        if (r.tableId) {
            tx.update(d.diningTables(), d.diningTables().id.equals(*r.tableId),
                      DiningTablesCompanion{.status = tableStatus::ocupada, .currentOrderId = std::optional<QString>(id)});
        }

        Json payload = Json::object();
        payload["number"] = toStd(number);
        payload["channel"] = toStd(r.channel);
        payload["table_id"] = nullable(r.tableId);
        payload["waiter_id"] = nullable(r.waiterId);
        if (r.partnerId) payload["partner_id"] = *r.partnerId;
        if (r.externalReference) payload["external_reference"] = toStd(*r.externalReference);
        payload["guests"] = 1;
        payload["opened_at"] = toStd(payloadTime(now));
        outbox.enqueue(tx, opType::orderOpen, id, payload, now);
        return id;
    });
}

// Adds one line with its modifiers at the product's current price. All checks and sums come before
// the first insert, and the new line's id is the result.
QCoro::Task<QString> OrderRepository::addItem(QString orderId, AddItemRequest r) const {
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    const OrderCalculator calculator = _calculator;
    return _db->transaction([orderId, r, now, outbox, calculator](Tx& tx) {
        // Checked inside the body so the refusal reaches the caller like any other failure.
        if (!std::isfinite(r.quantity) || r.quantity <= 0)
            throw std::invalid_argument("quantity must be a finite number above 0");
        const auto& d = tx.db();
        const auto& products = d.products();
        const auto product = tx.getSingleOrNull(select(products).where(products.id.equals(r.productId)));
        if (!product) throw std::runtime_error("product " + std::to_string(r.productId) + " does not exist");
        const auto& orders = d.orders();
        const auto order = tx.getSingleOrNull(select(orders).where(orders.id.equals(orderId)));
        if (!order) throw std::runtime_error("order " + orderId.toStdString() + " does not exist");
        // A line on a paid or cancelled order could never be charged.
        if (orderStatus::isClosed(order->status))
            throw std::invalid_argument("order " + orderId.toStdString() + " is " + order->status.toStdString());

        QList<Modifier> chosen;
        if (!r.modifierIds.isEmpty()) {
            const auto& mods = d.modifiers();
            // Rows are matched, not list entries: an id given twice counts once, and an unknown id
            // adds nothing.
            chosen = tx.get(select(mods)
                                .where(mods.id.isIn(r.modifierIds))
                                .orderBy({mods.groupId.asc(), mods.sortOrder.asc(), mods.id.asc()}));
        }
        CheckedCents modifiersSum;
        for (const auto& m : chosen) modifiersSum += m.priceCents;
        // Stops here, before any insert, if the sum cannot be represented.
        const qint64 modifiersCents = modifiersSum.orThrow();

        // Uses the same field order as the inputs in recalculate; the zero is the discount, which
        // a new line does not have.
        const LineTotals totals = calculator.line({product->priceCents, r.quantity, product->taxRatePercent,
                                                   modifiersCents, 0, product->priceIncludesTax});
        const QString lineId = outbox.ids()();
        // Name, price and tax are copied from the product. recalculate works from these copies, so
        // a later change to the product leaves lines already ordered as they were.
        auto line = OrderItemsCompanion::insert({.id = lineId,
                                                 .orderId = orderId,
                                                 .productId = r.productId,
                                                 .productName = product->name,
                                                 .unitPriceCents = product->priceCents,
                                                 .taxRatePercent = product->taxRatePercent,
                                                 .totalCents = totals.totalCents,
                                                 .createdAt = now});
        line.kitchenStationId = product->kitchenStationId;
        line.quantity = r.quantity;
        line.modifiersCents = modifiersCents;
        line.priceIncludesTax = product->priceIncludesTax;
        line.taxCents = totals.taxCents;
        line.seat = std::optional<qint64>();
        line.notes = r.notes;
        tx.insert(d.orderItems(), line);

        Json modifiersJson = Json::array();
        for (const auto& m : chosen) {
            // Each chosen modifier becomes a row with its own id, and the payload carries that
            // same id along with the price used.
            const QString rowId = outbox.ids()();
            auto row = OrderItemModifiersCompanion::insert(
                {.id = rowId, .orderItemId = lineId, .modifierId = m.id, .name = m.name});
            row.priceCents = m.priceCents;
            tx.insert(d.orderItemModifiers(), row);
            Json mj = Json::object();
            mj["id"] = toStd(rowId);
            mj["modifier_id"] = m.id;
            mj["price_cents"] = m.priceCents;
            modifiersJson.push_back(std::move(mj));
        }

        // Has to follow the insert, or the totals would miss the new line.
        recalculate(tx, orderId, calculator);

        Json item = Json::object();
        item["id"] = toStd(lineId);
        item["product_id"] = r.productId;
        item["quantity"] = r.quantity;
        item["unit_price_cents"] = product->priceCents;
        item["seat"] = nullptr;
        item["notes"] = nullable(r.notes);
        item["modifiers"] = std::move(modifiersJson);
        Json payload = Json::object();
        // The operation takes a list of items; this method puts exactly one in it.
        payload["items"] = Json::array({std::move(item)});
        outbox.enqueue(tx, opType::orderAddItems, orderId, payload, now);
        return lineId;
    });
}

// Sends every pending line of the order at once, all with the same sentAt, and gives them back as
// stored. When `ticketsBy` is present, a print job for the kitchen tickets is recorded in the same
// transaction.
QCoro::Task<QList<OrderItem>> OrderRepository::sendToKitchen(QString orderId, std::optional<QString> ticketsBy) const {
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    return _db->transaction([orderId, ticketsBy, now, outbox](Tx& tx) -> QList<OrderItem> {
        const auto& d = tx.db();
        const auto& items = d.orderItems();
        const auto pending = tx.get(select(items)
                                        .where(items.orderId.equals(orderId) && items.status.equals(lineStatus::pendiente))
                                        .orderBy({items.createdAt.asc(), items.id.asc()}));
        // Nothing pending means no write, no operation and no ticket, so pressing send twice does
        // not print twice.
        if (pending.isEmpty()) return {};
        // Collected before the update: afterwards the lines are no longer pending, and the query
        // above would not find them.
        const QStringList ids = idsOf(pending);
        tx.update(items, items.id.isIn(ids),
                  OrderItemsCompanion{.status = lineStatus::enviado, .sentAt = std::optional<QDateTime>(now)});
        const auto& orders = d.orders();
        // Only an open order becomes sent. One whose earlier lines are already further along keeps
        // its status when more lines are added.
        tx.update(orders, orders.id.equals(orderId) && orders.status.equals(orderStatus::abierto),
                  OrdersCompanion{.status = orderStatus::enviado});

        Json payload = Json::object();
        payload["item_ids"] = idList(ids);
        payload["sent_at"] = toStd(payloadTime(now));
        outbox.enqueue(tx, opType::orderSend, orderId, payload, now);
        if (ticketsBy) {
            const Order order = tx.getSingle(select(orders).where(orders.id.equals(orderId)));
            TicketRequest::kitchen(ids, *ticketsBy)
                .standIn(tx, orderId, QStringLiteral("Comandas del pedido ") + order.number, now);
        }
        // Read again because `pending` still holds the old status and no sentAt.
        return linesById(tx, ids);
    });
}

// Deletes a line the kitchen has not received. An unknown line or one past pending gives false and
// changes nothing; voidItems handles lines that were sent.
QCoro::Task<bool> OrderRepository::removeItem(QString lineId) const {
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    const OrderCalculator calculator = _calculator;
    return _db->transaction([lineId, now, outbox, calculator](Tx& tx) {
        const auto& d = tx.db();
        const auto& items = d.orderItems();
        const auto line = tx.getSingleOrNull(select(items).where(items.id.equals(lineId)));
        if (!line || line->status != lineStatus::pendiente) return false;
        // Modifiers go first because they refer to the line by its id.
        tx.deleteWhere(d.orderItemModifiers(), d.orderItemModifiers().orderItemId.equals(lineId));
        tx.deleteWhere(items, items.id.equals(lineId));
        // `line` was read before the delete, so its order id is still at hand.
        recalculate(tx, line->orderId, calculator);
        Json payload = Json::object();
        payload["item_ids"] = idList({lineId});
        outbox.enqueue(tx, opType::orderRemoveItems, line->orderId, payload, now);
        return true;
    });
}

// Voids sent lines, all or none: one line that fails a check refuses the whole request, and every
// check runs before the first write. The order of the checks decides which message is returned
// when several apply.
QCoro::Task<std::optional<QString>> OrderRepository::voidItems(QString orderId, QStringList lineIds, VoidRequest r) const {
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    const OrderCalculator calculator = _calculator;
    return _db->transaction([orderId, lineIds, r, now, outbox, calculator](Tx& tx) -> std::optional<QString> {
        const QString reason = r.reason.trimmed();
        // Measured after trimming, so " ab " counts as two characters and is refused.
        if (reason.size() < 3) return voidReasonTooShort;
        const auto& d = tx.db();
        const auto& items = d.orderItems();
        const auto lines = tx.get(select(items)
                                      .where(items.orderId.equals(orderId) && items.id.isIn(lineIds))
                                      .orderBy({items.createdAt.asc(), items.id.asc()}));
        // Also reached when the ids exist but belong to another order.
        if (lines.isEmpty()) return voidLineGone;
        for (const auto& l : lines)
            if (l.invoiceId) return voidLineCharged;
        for (const auto& l : lines)
            if (l.status == lineStatus::pendiente) return voidLinePending;
        // Lines already voided are skipped. If none is left the request counts as done, with no
        // second operation for the same void.
        QList<OrderItem> remaining;
        for (const auto& l : lines)
            if (l.status != lineStatus::anulado) remaining << l;
        if (remaining.isEmpty()) return std::nullopt;
        // Without `force`, only lines still waiting in the kitchen may go; with it, lines in
        // preparation or later are voided too. Charged and pending lines were refused above in
        // either case.
        if (!r.force) {
            for (const auto& l : remaining)
                if (l.status != lineStatus::enviado) return voidLinePreparing;
        }
        const QStringList ids = idsOf(remaining);
        tx.update(items, items.id.isIn(ids), OrderItemsCompanion{.status = lineStatus::anulado});
        recalculate(tx, orderId, calculator);
        Json payload = Json::object();
        // Lists only the lines voided by this call, so ones voided earlier are not reported again.
        payload["item_ids"] = idList(ids);
        payload["reason"] = toStd(reason);
        payload["at"] = toStd(payloadTime(now));
        outbox.enqueue(tx, opType::itemVoid, orderId, payload, now);
        return std::nullopt;
    });
}

// Cancels an order that has nothing left to serve or charge. Its lines may only be pending or
// voided; a sent line has to be voided first, and an invoiced one blocks the cancellation. False
// means nothing was written.
QCoro::Task<bool> OrderRepository::cancel(QString orderId) const {
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    return _db->transaction([orderId, now, outbox](Tx& tx) {
        const auto& d = tx.db();
        const auto& orders = d.orders();
        const auto order = tx.getSingleOrNull(select(orders).where(orders.id.equals(orderId)));
        if (!order || orderStatus::isClosed(order->status)) return false;
        const auto& items = d.orderItems();
        const auto lines = tx.get(select(items).where(items.orderId.equals(orderId)));
        QStringList pendingIds;
        // The loop only collects, and the deletes wait until each line has passed, so a refusal at
        // the last line leaves the first ones in place.
        for (const auto& l : lines) {
            if (l.invoiceId) return false;
            if (l.status == lineStatus::pendiente) pendingIds << l.id;
            else if (l.status != lineStatus::anulado) return false;
        }
        // Pending lines never reached the kitchen and are deleted outright, while voided ones stay
        // as a record.
        if (!pendingIds.isEmpty()) {
            tx.deleteWhere(d.orderItemModifiers(), d.orderItemModifiers().orderItemId.isIn(pendingIds));
            tx.deleteWhere(items, items.id.isIn(pendingIds));
        }
        // No line that counts is left, so the totals are set to zero directly instead of through
        // recalculate.
        tx.update(orders, orders.id.equals(orderId),
                  OrdersCompanion{.status = orderStatus::anulado,
                                  .subtotalCents = qint64(0),
                                  .discountCents = qint64(0),
                                  .taxCents = qint64(0),
                                  .totalCents = qint64(0),
                                  .closedAt = std::optional<QDateTime>(now)});
        // Clears by order id, not by the order's tableId, so whichever table points here is
        // released.
        freeTablesOf(tx, orderId);
        Json payload = Json::object();
        payload["at"] = toStd(payloadTime(now));
        payload["reason"] = nullptr;
        outbox.enqueue(tx, opType::orderCancel, orderId, payload, now);
        return true;
    });
}

// Moves an open order to a free table; the operation carries only the new table.
QCoro::Task<bool> OrderRepository::moveToTable(QString orderId, qint64 tableId) const {
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    return _db->transaction([orderId, tableId, now, outbox](Tx& tx) {
        const auto& d = tx.db();
        const auto& orders = d.orders();
        const auto order = tx.getSingleOrNull(select(orders).where(orders.id.equals(orderId)));
        if (!order || orderStatus::isClosed(order->status)) return false;
        const auto& tables = d.diningTables();
        const auto table = tx.getSingleOrNull(select(tables).where(tables.id.equals(tableId)));
        // Both signs of a free table must agree: no current order and the free status. The order's
        // own table fails this as well, so moving to where it already is gives false.
        if (!table || table->currentOrderId || table->status != tableStatus::libre) return false;
        // Must come before the new table is taken. Done afterwards, it would release the new table
        // too, since by then that one points to the same order.
        freeTablesOf(tx, orderId);
        tx.update(tables, tables.id.equals(tableId),
                  DiningTablesCompanion{.status = tableStatus::ocupada, .currentOrderId = std::optional<QString>(orderId)});
        tx.update(orders, orders.id.equals(orderId), OrdersCompanion{.tableId = std::optional<qint64>(tableId)});
        Json payload = Json::object();
        payload["table_id"] = tableId;
        outbox.enqueue(tx, opType::orderMoveTable, orderId, payload, now);
        return true;
    });
}

Stream<std::optional<Order>> OrderRepository::watchOrder(const QString& orderId) const {
    const auto& orders = _db->orders();
    return _db->watchSingleOrNull(select(orders).where(orders.id.equals(orderId)));
}

Stream<QList<OrderItem>> OrderRepository::watchItems(const QString& orderId) const {
    const auto& items = _db->orderItems();
    return _db->watch(select(items).where(items.orderId.equals(orderId)).orderBy({items.createdAt.asc(), items.id.asc()}));
}

// Gives the order's modifiers grouped by line id. A line without modifiers has no entry, so look
// it up with a default.
Stream<QMap<QString, QList<OrderItemModifier>>> OrderRepository::watchItemModifiers(const QString& orderId) const {
    const auto& mods = _db->orderItemModifiers();
    const auto& items = _db->orderItems();
    // A modifier row knows its line but not its order, so the filter goes through the joined line.
    auto q = join(select(mods), {innerJoin(items, items.id.equalsExp(mods.orderItemId))}).where(items.orderId.equals(orderId));
    // Copied for the lambda, which runs at each later emission, long after this call has returned.
    const OrderItemModifiersTable modsTable = mods;
    return _db->watchJoined(q).map([modsTable](const QList<JoinedRow>& rows) {
        QMap<QString, QList<OrderItemModifier>> byLine;
        for (const auto& row : rows) {
            OrderItemModifier m = row.read(modsTable);
            byLine[m.orderItemId].push_back(std::move(m));
        }
        return byLine;
    });
}

// Counts the pending operations of the whole outbox, not those of one order.
Stream<qint64> OrderRepository::watchPendingOps() const {
    const auto& ops = _db->outboxOps();
    return _db->watchCount(ops, ops.status.equals(outboxStatus::pendiente));
}

}  // namespace qv
