/*
 * Applies one pull answer from the server to the local database, through a transaction that the
 * caller opens and ends. Control passes once through run: the shape check, the catalogue, then the
 * set of order ids that local work protects, which the table and order writers both consult before
 * overwriting anything. The reference lists and the cursor follow. Nothing is kept between calls,
 * and no step catches an error, so a bad field anywhere leaves through run and the caller's
 * rollback has to undo the earlier writes.
 */
#include "core/sync/pull_transaction.h"

#include "core/data/local/app_database.h"
#include "core/data/local/settings_keys.h"
#include "core/data/local/settings_store.h"
#include "core/sync/pull_fields.h"
#include "core/sync/pull_logo_plan.h"
#include "core/sync/pull_small_lists.h"

#include <QHash>

namespace qv {

using namespace json;

void PullTransaction::checkAnswer(const Json& answer) {
    if (!answer.is_object()) throw JsonTypeError("the pull answer must be an object");
    requireString(answer, "cursor");
}

PullOutcome PullTransaction::run(db::Tx& tx, const Json& answer, const PullLogoPlan& logos) {
    checkAnswer(answer);
    const Json& categories = PullFields::listOrEmpty(answer, "categories");
    const Json& products = PullFields::listOrEmpty(answer, "products");
    const Json& tables = PullFields::listOrEmpty(answer, "tables");
    const Json& orders = PullFields::listOrEmpty(answer, "orders");

    // The catalogue goes in before the orders because writeOrders falls back on the stored
    // products for a missing tax flag. An order line therefore sees the flag that this same answer
    // brought.
    writeCategories(tx, categories);
    writeProducts(tx, products);
    // Must come before both writers below: it also removes LAN marks, and the set it returns has
    // to reflect that removal.
    const QSet<QString> protectedIds = protectedOrders(tx, orders);
    writeTables(tx, tables, protectedIds);
    writeOrders(tx, orders, protectedIds);

    PullOutcome outcome;
    outcome.hubKey = PullSmallLists::replace(tx, answer, logos);
    // The cursor is written in the same transaction as the rows it stands for, so a rollback
    // leaves the old cursor beside the old rows.
    db::SettingsStore::write(tx, QString::fromLatin1(keys::cursor), requireString(answer, "cursor"));
    // Counts entries received, not rows changed: deletions and skipped protected orders are
    // included. Two categories, three products, one table and four orders give 10, even if one of
    // those orders was left alone.
    outcome.count = int(categories.size() + products.size() + tables.size() + orders.size());
    return outcome;
}

void PullTransaction::writeCategories(db::Tx& tx, const Json& list) {
    const auto& t = tx.db().categories();
    PullFields::forEach(list, "categories", [&](const Json& c) {
        const qint64 id = requireInt(c, "id");
        // A deleted entry needs only its id, since the required fields below are not read for it.
        // The return leaves the lambda, not the method, so the next entry still gets its turn.
        if (PullFields::isDeleted(c)) {
            tx.deleteWhere(t, t.id.equals(id));
            return;
        }
        tx.insertOnConflictUpdate(t, db::CategoriesCompanion{
                                         .id = id,
                                         .name = requireString(c, "name"),
                                         .sortOrder = requireInt(c, "sort_order"),
                                         .isActive = requireBool(c, "is_active"),
                                     });
    });
}

void PullTransaction::writeProducts(db::Tx& tx, const Json& list) {
    const auto& t = tx.db().products();
    PullFields::forEach(list, "products", [&](const Json& p) {
        const qint64 id = requireInt(p, "id");
        if (PullFields::isDeleted(p)) {
            tx.deleteWhere(t, t.id.equals(id));
            return;
        }
        // Keyed by id, so receiving a product again updates its row instead of adding a second
        // one. Prices are whole cents, while the tax rate is read as a general number and may have
        // a fraction.
        tx.insertOnConflictUpdate(t, db::ProductsCompanion{
                                         .id = id,
                                         .categoryId = requireInt(p, "category_id"),
                                         .kitchenStationId = optInt(p, "kitchen_station_id"),
                                         .sku = requireString(p, "sku"),
                                         .imageUrl = optString(p, "image_url"),
                                         .name = requireString(p, "name"),
                                         .priceCents = requireInt(p, "price_cents"),
                                         .taxRatePercent = requireNumber(p, "tax_rate_percent"),
                                         .priceIncludesTax = requireBool(p, "price_includes_tax"),
                                         .isActive = requireBool(p, "is_active"),
                                     });
    });
}

// Builds the set from two sources: the aggregate ids of outbox operations still waiting, and the
// LAN marks that survive the clean-up below. The outbox query does not filter by kind of
// aggregate; an id that matches no order simply has no effect on the writers.
QSet<QString> PullTransaction::protectedOrders(db::Tx& tx, const Json& orders) {
    QSet<QString> ids;
    const auto& ops = tx.db().outboxOps();
    const auto pendingRows = tx.getColumns(
        db::selectOnly(ops, {ops.aggregateId}).distinct().where(ops.status.equals(QStringLiteral("pendiente"))));
    for (const auto& row : pendingRows) {
        // The column is read as an optional, and an operation without an aggregate id protects
        // nothing.
        if (auto id = row.read(ops.aggregateId)) ids.insert(*id);
    }

    // An order the server returns no longer needs its LAN mark. With marks on A and B and an
    // answer carrying only A, the mark on A goes and B stays protected. A is then overwritten,
    // unless an operation on it is still pending, because that id is already in the set.
    QList<QString> answered;
    PullFields::forEach(orders, "orders", [&](const Json& o) { answered.append(requireString(o, "id")); });
    const auto& hub = tx.db().hubOrders();
    // With no orders in the answer every mark stays, and no delete is issued for an empty id list.
    if (!answered.isEmpty()) tx.deleteWhere(hub, hub.orderId.isIn(answered));
    for (const auto& mark : tx.get(db::select(hub))) ids.insert(mark.orderId);
    return ids;
}

void PullTransaction::writeTables(db::Tx& tx, const Json& list, const QSet<QString>& protectedIds) {
    const auto& t = tx.db().diningTables();
    PullFields::forEach(list, "tables", [&](const Json& d) {
        const qint64 id = requireInt(d, "id");
        if (PullFields::isDeleted(d)) {
            tx.deleteWhere(t, t.id.equals(id));
            return;
        }
        const std::optional<QString> answerOrder = optString(d, "current_order_id");
        const auto local = tx.getSingleOrNull(db::select(t).where(t.id.equals(id)));
        // Either side can hold the protected order. If table 7 locally holds order A with pending
        // work and the answer shows it free, the local state wins; the same goes if the answer
        // still seats A at a table that was freed locally. A table with no local row takes the
        // answer's values.
        const bool keepLocal = local && ((local->currentOrderId && protectedIds.contains(*local->currentOrderId)) ||
                                         (answerOrder && protectedIds.contains(*answerOrder)));
        db::DiningTablesCompanion row{
            .id = id,
            .area = requireString(d, "area"),
            .name = requireString(d, "name"),
            .seats = requireInt(d, "seats"),
            .posX = requireInt(d, "pos_x"),
            .posY = requireInt(d, "pos_y"),
        };
        // Status and current order are taken as a pair from one side, since mixing them could show
        // a free table with an order on it. Area, name, seats and position come from the answer in
        // both cases.
        if (keepLocal) {
            row.status = local->status;
            row.currentOrderId = local->currentOrderId;
        } else {
            row.status = requireString(d, "status");
            row.currentOrderId = answerOrder;
        }
        tx.insertOnConflictUpdate(t, row);
    });
}

void PullTransaction::writeOrders(db::Tx& tx, const Json& list, const QSet<QString>& protectedIds) {
    const auto& orders = tx.db().orders();
    const auto& items = tx.db().orderItems();
    const auto& mods = tx.db().orderItemModifiers();
    const auto& products = tx.db().products();
    // A line the server sends without the flag takes the local product's, else tax-included.
    // The flags of every product are read once, at the first line that needs one.
    std::optional<QHash<qint64, bool>> productIncludesTax;
    auto includesTax = [&](const Json& item, qint64 productId) {
        if (auto sent = optBool(item, "price_includes_tax")) return *sent;
        if (!productIncludesTax) {
            // Filled before the query runs, so an empty products table also counts as read and is
            // not queried again for each line.
            productIncludesTax.emplace();
            for (const auto& row : tx.getColumns(db::selectOnly(products, {products.id, products.priceIncludesTax}))) {
                const auto id = row.read(products.id);
                const auto flag = row.read(products.priceIncludesTax);
                if (id && flag) productIncludesTax->insert(*id, *flag);
            }
        }
        // The default covers a product id that is not stored as well as one skipped above for
        // lacking a value.
        return productIncludesTax->value(productId, true);
    };

    PullFields::forEach(list, "orders", [&](const Json& o) {
        const QString orderId = requireString(o, "id");
        // Skips the whole order, header and lines alike, so local work is never mixed with the
        // server's version.
        if (protectedIds.contains(orderId)) return;
        const Json* discounts = PullFields::optList(o, "discounts");
        std::optional<QString> discountsJson;
        // An empty discount list is treated like a missing one: no JSON text is produced for it.
        if (discounts && !discounts->empty()) discountsJson = dumpJson(*discounts);
        // Read before any write for this order. An order without "items" is malformed and throws,
        // whereas an empty list is accepted and leaves the order with no lines.
        const Json& lines = requireArray(o, "items");

        tx.insertOnConflictUpdate(orders, db::OrdersCompanion{
                                              .id = orderId,
                                              .number = requireString(o, "number"),
                                              .channel = requireString(o, "channel"),
                                              .status = requireString(o, "status"),
                                              .tableId = optInt(o, "table_id"),
                                              .waiterId = optInt(o, "waiter_id"),
                                              .partnerId = optInt(o, "partner_id"),
                                              .partnerName = optString(o, "partner_name"),
                                              .externalReference = optString(o, "external_reference"),
                                              .guests = requireInt(o, "guests"),
                                              .subtotalCents = requireInt(o, "subtotal_cents"),
                                              .discountCents = requireInt(o, "discount_cents"),
                                              .taxCents = requireInt(o, "tax_cents"),
                                              .tipCents = requireInt(o, "tip_cents"),
                                              .totalCents = requireInt(o, "total_cents"),
                                              .notes = optString(o, "notes"),
                                              .openedAt = PullFields::requireTime(o, "opened_at"),
                                              .closedAt = PullFields::optTime(o, "closed_at"),
                                              .customerId = optInt(o, "customer_id"),
                                              .customerName = optString(o, "customer_name"),
                                              .scheduledFor = PullFields::optTime(o, "scheduled_for"),
                                              .discountsJson = discountsJson,
                                          });
        // Modifier rows carry only their line's id, so the order's modifiers have to be found
        // through the lines table. The order id is bound to the placeholder rather than joined
        // into the SQL text.
        const db::Expr linesOfOrder{mods.orderItemId.qualifiedSql() + QStringLiteral(" IN (SELECT ") +
                                        items.id.qualifiedSql() + QStringLiteral(" FROM ") +
                                        db::tableRef(items).fromSql() + QStringLiteral(" WHERE ") +
                                        items.orderId.qualifiedSql() + QStringLiteral(" = ?)"),
                                    {orderId}};
        // Modifiers must go before the lines: the condition looks the lines up, so once those were
        // deleted it would match nothing and the old modifiers would stay behind.
        tx.deleteWhere(mods, linesOfOrder);
        tx.deleteWhere(items, items.orderId.equals(orderId));

        PullFields::forEach(lines, "items", [&](const Json& i) {
            const QString lineId = requireString(i, "id");
            PullFields::forEach(PullFields::listOrEmpty(i, "modifiers"), "modifiers", [&](const Json& m) {
                tx.insert(mods, db::OrderItemModifiersCompanion{
                                    .id = requireString(m, "id"),
                                    .orderItemId = lineId,
                                    .modifierId = requireInt(m, "modifier_id"),
                                    .name = requireString(m, "name"),
                                    .priceCents = requireInt(m, "price_cents"),
                                });
            });
            const qint64 productId = requireInt(i, "product_id");
            // A line without "modifiers_cents" is stored with 0, while the other required amounts
            // must be present or the pull fails.
            tx.insert(items, db::OrderItemsCompanion{
                                 .id = lineId,
                                 .orderId = orderId,
                                 .productId = productId,
                                 .kitchenStationId = optInt(i, "kitchen_station_id"),
                                 .productName = requireString(i, "product_name"),
                                 .quantity = requireNumber(i, "quantity"),
                                 .unitPriceCents = requireInt(i, "unit_price_cents"),
                                 .modifiersCents = optInt(i, "modifiers_cents").value_or(0),
                                 .discountCents = requireInt(i, "discount_cents"),
                                 .taxRatePercent = requireNumber(i, "tax_rate_percent"),
                                 .priceIncludesTax = includesTax(i, productId),
                                 .taxCents = requireInt(i, "tax_cents"),
                                 .totalCents = requireInt(i, "total_cents"),
                                 .seat = optInt(i, "seat"),
                                 .status = requireString(i, "status"),
                                 .notes = optString(i, "notes"),
                                 .sentAt = PullFields::optTime(i, "sent_at"),
                                 .invoiceId = optString(i, "invoice_id"),
                                 .createdAt = PullFields::requireTime(i, "created_at"),
                             });
        });
    });
}

}  // namespace qv
