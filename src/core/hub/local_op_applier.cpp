/*
 * Replays one operation recorded by another terminal on the local order, line, option and table
 * rows. The public apply picks a handler by operation type and gives it a Context with the
 * transaction, the operation, one clock reading and the calculator; handlers then share the
 * Context's steps for totals, tables and status. Those steps read through the same transaction, so
 * they must run after the writes they depend on. Conditions on order id and line status decide
 * which rows may change, and inserts skip known ids.
 */
#include "core/hub/local_op_applier.h"

#include "core/data/local/query.h"
#include "core/domain/checked_cents.h"
#include "core/domain/line_rank.h"
#include "core/domain/op_types.h"
#include "core/domain/status_words.h"
#include "core/util/iso_time.h"

#include <algorithm>

namespace qv {

using namespace qv::db;

namespace {

// A list of texts under `key`; anything else is a format failure.
QStringList textList(const Json& payload, const char* key) {
    const Json& list = json::requireArray(payload, key);
    QStringList out;
    out.reserve(static_cast<qsizetype>(list.size()));
    for (const Json& e : list) {
        // One entry that is not a text rejects the whole list. Handlers read their lists before
        // their first write, so nothing has been changed by then.
        if (!e.is_string()) throw JsonTypeError(std::string("\"") + key + "\" must list texts");
        out << fromStd(e.get<std::string>());
    }
    return out;
}

// Holds references only, so it is valid just for the handler call that apply makes with it.
struct Context {
    Tx& tx;
    const RelayedOp& op;
    const QDateTime& now;
    const OrderCalculator& calculator;

    const AppDatabase& d() const { return tx.db(); }
    const QString& orderId() const { return op.aggregateId; }

    // Read again on each call, so a handler sees its own earlier writes; empty when this terminal
    // does not have the order.
    std::optional<Order> order() const {
        const auto& orders = d().orders();
        return tx.getSingleOrNull(select(orders).where(orders.id.equals(orderId())));
    }

    // Subtotal, tax and total from the lines that are not void; discount and tip stay as stored.
    void recalculate() const {
        const auto current = order();
        if (!current) return;
        const auto& items = d().orderItems();
        const auto lines =
            tx.get(select(items).where(items.orderId.equals(orderId()) && items.status.notEquals(lineStatus::anulado)));
        QList<LineInput> inputs;
        inputs.reserve(lines.size());
        for (const auto& l : lines)
            inputs.push_back({l.unitPriceCents, l.quantity, l.taxRatePercent, l.modifiersCents, l.discountCents,
                              l.priceIncludesTax});
        // Totals are worked out again from the remaining lines instead of being adjusted by a
        // difference, so they do not depend on which operations came before.
        const OrderTotals t = calculator.order(inputs, current->tipCents);
        const auto& orders = d().orders();
        tx.update(orders, orders.id.equals(orderId()),
                  OrdersCompanion{.subtotalCents = t.subtotalCents, .taxCents = t.taxCents, .totalCents = t.totalCents});
    }

    // Finds the table by the order it holds, not by the order's own table id. If order A names
    // table 4 but table 4 now holds order B, no row matches and B keeps its table.
    void freeTableOf() const {
        const auto& tables = d().diningTables();
        // The empty inner optional writes null; leaving the field out would keep the old order id
        // on a free table.
        tx.update(tables, tables.currentOrderId.equals(orderId()),
                  DiningTablesCompanion{.status = tableStatus::libre, .currentOrderId = std::optional<QString>()});
    }

    // Gives the status of each line, void ones included, to derivedOrderStatus together with the
    // current one, and writes only when the result differs.
    void deriveOrderStatus() const {
        const auto current = order();
        if (!current) return;
        const auto& items = d().orderItems();
        QList<QString> statuses;
        for (const auto& l : tx.get(select(items).where(items.orderId.equals(orderId())))) statuses << l.status;
        const QString derived = derivedOrderStatus(current->status, statuses);
        if (derived != current->status) {
            const auto& orders = d().orders();
            tx.update(orders, orders.id.equals(orderId()), OrdersCompanion{.status = derived});
        }
    }

    // Options go before their lines, so that no option is left pointing at a deleted line. Callers
    // pick the ids from the order's own lines first and recalculate or zero the totals afterwards.
    void deleteLines(const QStringList& lineIds) const {
        if (lineIds.isEmpty()) return;
        tx.deleteWhere(d().orderItemModifiers(), d().orderItemModifiers().orderItemId.isIn(lineIds));
        tx.deleteWhere(d().orderItems(), d().orderItems().id.isIn(lineIds));
    }
};

// Stores the order, marks it as a hub order and takes its table if that is free. A known order id
// keeps its existing row.
void openOrder(const Context& c) {
    const Json& p = c.op.payload;
    const auto tableId = json::optInt(p, "table_id");
    const auto partnerId = json::optInt(p, "partner_id");
    const QString number = json::requireString(p, "number");
    const QString channel = json::requireString(p, "channel");
    const auto waiterId = json::optInt(p, "waiter_id");
    const auto externalReference = json::optString(p, "external_reference");
    const auto guests = json::optInt(p, "guests");
    const QDateTime openedAt = requireIsoTime(p, "opened_at");

    // The name comes from this terminal's own partner table and stays empty when the partner is
    // not known here.
    std::optional<QString> partnerName;
    if (partnerId) {
        const auto& partners = c.d().deliveryPartners();
        if (const auto partner = c.tx.getSingleOrNull(select(partners).where(partners.id.equals(*partnerId))))
            partnerName = partner->name;
    }

    auto row = OrdersCompanion::insert({.id = c.orderId(), .number = number, .channel = channel, .openedAt = openedAt});
    row.tableId = tableId;
    row.waiterId = waiterId;
    row.partnerId = partnerId;
    row.partnerName = partnerName;
    row.externalReference = externalReference;
    row.guests = guests.value_or(1);
    c.tx.insert(c.d().orders(), row, InsertMode::OrIgnore);

    // The pull leaves this order alone until the server returns it.
    c.tx.insert(c.d().hubOrders(), HubOrdersCompanion::insert({.orderId = c.orderId()}), InsertMode::OrIgnore);

    // The table is taken only while it holds no order. If table 4 already holds order A, a new
    // order B still records table 4 as its own, but the table goes on pointing at A.
    if (tableId) {
        const auto& tables = c.d().diningTables();
        c.tx.update(tables, tables.id.equals(*tableId) && tables.currentOrderId.isNull(),
                    DiningTablesCompanion{.status = tableStatus::ocupada,
                                          .currentOrderId = std::optional<QString>(c.orderId())});
    }
}

void addItems(const Context& c) {
    if (!c.order()) return;  // lines of an order this terminal never saw are not kept
    const Json& items = json::requireArray(c.op.payload, "items");
    const auto& d = c.d();
    for (const Json& item : items) {
        if (!item.is_object()) throw JsonTypeError("\"items\" must list objects");
        const QString lineId = json::requireString(item, "id");
        const qint64 productId = json::requireInt(item, "product_id");
        const double quantity = json::requireNumber(item, "quantity");
        const qint64 unitPriceCents = json::requireInt(item, "unit_price_cents");
        const auto seat = json::optInt(item, "seat");
        const auto notes = json::optString(item, "notes");
        // Stands in for a missing or null "modifiers", so the loop below runs zero times; it must
        // live as long as the pointer to it.
        const Json empty = Json::array();
        const Json* modifiers = &empty;
        if (item.contains("modifiers") && !item["modifiers"].is_null()) modifiers = &json::requireArray(item, "modifiers");

        // Options are parsed and kept first because the line row needs their sum and has to be
        // inserted before them.
        struct Option {
            QString id;
            qint64 modifierId;
            qint64 priceCents;
        };
        QList<Option> options;
        // Options of 150 and 50 cents give 200, and one without a price counts as 0. A sum that
        // does not fit leaves as CentsTooLarge, which apply turns into a format failure.
        CheckedCents modifiersSum;
        for (const Json& m : *modifiers) {
            if (!m.is_object()) throw JsonTypeError("\"modifiers\" must list objects");
            Option o{json::requireString(m, "id"), json::requireInt(m, "modifier_id"),
                     json::optInt(m, "price_cents").value_or(0)};
            modifiersSum += o.priceCents;
            options.push_back(std::move(o));
        }
        const qint64 modifiersCents = modifiersSum.orThrow();

        const auto& products = d.products();
        const auto product = c.tx.getSingleOrNull(select(products).where(products.id.equals(productId)));
        // An older catalogue prices the line with its own tax data, keeping the sender's unit price.
        const double taxRate = product ? product->taxRatePercent : 0.0;
        // For a product unknown here the rate is 0 and the price counts as including tax, so the
        // sender's unit price is taken as final.
        const bool includesTax = product ? product->priceIncludesTax : true;
        // The 0 is the discount: a line starts without one.
        const LineTotals totals = c.calculator.line({unitPriceCents, quantity, taxRate, modifiersCents, 0, includesTax});

        // Product 12, when missing from the local catalogue, is shown as "Producto 12". The
        // creation time is this terminal's, not the sender's.
        auto line = OrderItemsCompanion::insert(
            {.id = lineId,
             .orderId = c.orderId(),
             .productId = productId,
             .productName = product ? product->name : QStringLiteral("Producto ") + QString::number(productId),
             .unitPriceCents = unitPriceCents,
             .taxRatePercent = taxRate,
             .totalCents = totals.totalCents,
             .createdAt = c.now});
        line.kitchenStationId = product ? product->kitchenStationId : std::optional<qint64>();
        line.quantity = quantity;
        line.modifiersCents = modifiersCents;
        line.priceIncludesTax = includesTax;
        line.taxCents = totals.taxCents;
        line.seat = seat;
        line.notes = notes;
        if (c.tx.insert(d.orderItems(), line, InsertMode::OrIgnore) == 0) continue;  // known line: options stay

        const auto& mods = d.modifiers();
        for (const Option& o : options) {
            // Only the option's name is looked up locally; its price stays the sender's, matching
            // the sum already stored on the line.
            const auto local = c.tx.getSingleOrNull(select(mods).where(mods.id.equals(o.modifierId)));
            auto row = OrderItemModifiersCompanion::insert(
                {.id = o.id,
                 .orderItemId = lineId,
                 .modifierId = o.modifierId,
                 .name = local ? local->name : QStringLiteral("Opción ") + QString::number(o.modifierId)});
            row.priceCents = o.priceCents;
            c.tx.insert(d.orderItemModifiers(), row, InsertMode::OrIgnore);
        }
    }
    // Once after the loop is enough, as the totals are read from all the order's lines.
    c.recalculate();
}

// Removes only lines of this order that are still pending. Listed lines that were already sent, or
// belong to another order, are skipped while the others go.
void removeItems(const Context& c) {
    const QStringList ids = textList(c.op.payload, "item_ids");
    const auto& items = c.d().orderItems();
    const auto lines = c.tx.get(select(items).where(items.orderId.equals(c.orderId()) && items.id.isIn(ids) &&
                                                    items.status.equals(lineStatus::pendiente)));
    if (lines.isEmpty()) return;
    QStringList gone;
    for (const auto& l : lines) gone << l.id;
    c.deleteLines(gone);
    c.recalculate();
}

// Only pending lines are marked as sent, so a repeated or late operation neither pulls an advanced
// line back nor replaces its sending time.
void send(const Context& c) {
    const QStringList ids = textList(c.op.payload, "item_ids");
    const QDateTime sentAt = requireIsoTime(c.op.payload, "sent_at");
    const auto& items = c.d().orderItems();
    c.tx.update(items,
                items.orderId.equals(c.orderId()) && items.id.isIn(ids) && items.status.equals(lineStatus::pendiente),
                OrderItemsCompanion{.status = lineStatus::enviado, .sentAt = std::optional<QDateTime>(sentAt)});
    // The order moves only from open to sent; any later status stays.
    const auto& orders = c.d().orders();
    c.tx.update(orders, orders.id.equals(c.orderId()) && orders.status.equals(orderStatus::abierto),
                OrdersCompanion{.status = orderStatus::enviado});
}

void cancel(const Context& c) {
    const auto current = c.order();
    if (!current || current->status == orderStatus::pagado) return;
    const auto& items = c.d().orderItems();
    // All lines are checked before the first deletion, so one line already in the kitchen leaves
    // the whole order untouched.
    const auto lines = c.tx.get(select(items).where(items.orderId.equals(c.orderId())));
    QStringList ids;
    for (const auto& l : lines) {
        // Once a line went to the kitchen the order can no longer be cancelled.
        if (l.status != lineStatus::pendiente && l.status != lineStatus::anulado) return;
        ids << l.id;
    }
    c.deleteLines(ids);
    const auto& orders = c.d().orders();
    // Zeros are written directly, since recalculating would bring the stored tip into the
    // calculation.
    c.tx.update(orders, orders.id.equals(c.orderId()),
                OrdersCompanion{.status = orderStatus::anulado,
                                .subtotalCents = qint64(0),
                                .taxCents = qint64(0),
                                .totalCents = qint64(0),
                                .closedAt = std::optional<QDateTime>(c.now)});
    c.freeTableOf();
}

// All checks come before the first write, so a refused move leaves the order at its present table.
// An unknown order, an unknown table or one held by another order refuses it.
void moveTable(const Context& c) {
    const auto tableId = json::optInt(c.op.payload, "table_id");
    if (!c.order() || !tableId) return;
    const auto& tables = c.d().diningTables();
    const auto target = c.tx.getSingleOrNull(select(tables).where(tables.id.equals(*tableId)));
    if (!target) return;
    if (target->currentOrderId && *target->currentOrderId != c.orderId()) return;
    // Must come before the new table is taken: it frees whatever table holds this order, and
    // afterwards that would be the new one. Moving to the same table frees it and takes it again.
    c.freeTableOf();
    c.tx.update(tables, tables.id.equals(*tableId),
                DiningTablesCompanion{.status = tableStatus::ocupada,
                                      .currentOrderId = std::optional<QString>(c.orderId())});
    const auto& orders = c.d().orders();
    c.tx.update(orders, orders.id.equals(c.orderId()), OrdersCompanion{.tableId = std::optional<qint64>(*tableId)});
}

void advance(const Context& c) {
    const QStringList ids = textList(c.op.payload, "item_ids");
    const QString status = json::requireString(c.op.payload, "status");
    const auto target = lineRank(status);
    // A status without a rank is no step a line can advance to, so the operation does nothing.
    if (!target) return;
    const auto& items = c.d().orderItems();
    const auto lines = c.tx.get(select(items).where(items.orderId.equals(c.orderId()) && items.id.isIn(ids)));
    QStringList picked;
    // With a target of rank 2, a line of rank 1 is picked and one of rank 2 or 3 stays. A line
    // whose status has no rank counts as 99 and so is not picked.
    for (const auto& l : lines) {
        // A line only moves forward; a void one never moves and a pending one was never sent.
        if (l.status != lineStatus::pendiente && lineRank(l.status).value_or(99) < *target) picked << l.id;
    }
    if (!picked.isEmpty()) c.tx.update(items, items.id.isIn(picked), OrderItemsCompanion{.status = status});
    c.deriveOrderStatus();
}

// Voids lines that were sent and are not yet on an invoice. Their rows stay, and recalculate
// leaves them out; pending lines are removed by removeItems instead.
void voidItems(const Context& c) {
    const QStringList ids = textList(c.op.payload, "item_ids");
    const auto& items = c.d().orderItems();
    const qint64 changed = c.tx.update(
        items,
        items.orderId.equals(c.orderId()) && items.id.isIn(ids) && items.invoiceId.isNull() &&
            items.status.isNotIn(QStringList{lineStatus::pendiente, lineStatus::anulado}),
        OrderItemsCompanion{.status = lineStatus::anulado});
    if (changed > 0) c.recalculate();
}

// Puts the invoice on the listed lines and closes the order once each line that is not void has
// one. With two live lines, a payment for the first leaves the order open and a payment for the
// second closes it.
void paid(const Context& c) {
    const QStringList ids = textList(c.op.payload, "item_ids");
    const Json& invoice = json::requireObject(c.op.payload, "invoice");
    const QString invoiceId = json::requireString(invoice, "id");
    const auto& items = c.d().orderItems();
    c.tx.update(items, items.orderId.equals(c.orderId()) && items.id.isIn(ids),
                OrderItemsCompanion{.invoiceId = std::optional<QString>(invoiceId)});
    const auto live =
        c.tx.get(select(items).where(items.orderId.equals(c.orderId()) && items.status.notEquals(lineStatus::anulado)));
    // Needed because all_of is true for an empty list: an order with no live lines would otherwise
    // be marked as paid.
    if (live.isEmpty()) return;
    if (!std::all_of(live.begin(), live.end(), [](const OrderItem& l) { return l.invoiceId.has_value(); })) return;
    const auto& orders = c.d().orders();
    c.tx.update(orders, orders.id.equals(c.orderId()),
                OrdersCompanion{.status = orderStatus::pagado, .closedAt = std::optional<QDateTime>(c.now)});
    c.freeTableOf();
}

using Handler = void (*)(const Context&);

// Covers the same nine types as relayedKinds; a null result makes apply ignore the operation.
Handler handlerFor(const QString& type) {
    if (type == opType::orderOpen) return openOrder;
    if (type == opType::orderAddItems) return addItems;
    if (type == opType::orderRemoveItems) return removeItems;
    if (type == opType::orderSend) return send;
    if (type == opType::orderCancel) return cancel;
    if (type == opType::orderMoveTable) return moveTable;
    if (type == opType::itemsAdvance) return advance;
    if (type == opType::itemVoid) return voidItems;
    if (type == opType::paymentRegister) return paid;
    return nullptr;
}

}  // namespace

// Keeps only a pointer, so the database must outlive this object, its copies and any apply still
// running.
LocalOpApplier::LocalOpApplier(const AppDatabase& db, OrderCalculator calculator, Clock clock)
    : _db(&db), _calculator(calculator), _clock(std::move(clock)) {}

QCoro::Task<void> LocalOpApplier::apply(RelayedOp op) const {
    // Read once before the transaction, so all times written for this operation agree.
    const QDateTime now = _clock();
    // The lambda works on copies, so the applier itself may go away while the transaction is
    // awaited.
    const LocalOpApplier self = *this;
    co_await _db->transaction([self, op, now](Tx& tx) { self.apply(tx, op, now); });
}

// When this throws, the caller must let its transaction fail too: addItems may have inserted a
// first line before a malformed second one stops it.
void LocalOpApplier::apply(Tx& tx, const RelayedOp& op, const QDateTime& now) const {
    const Handler handler = handlerFor(op.type);
    if (!handler) return;
    try {
        handler(Context{tx, op, now, _calculator});
    } catch (const CentsTooLarge&) {
        // No terminal could have priced it: refused like any other malformed operation.
        throw JsonTypeError("relayed " + op.type.toStdString() + " " + op.opId.toStdString() +
                            ": its amounts do not fit in cents");
    }
}

}  // namespace qv
