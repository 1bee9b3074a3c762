/*
 * Writes the smaller parts of a pull answer into the local tables and settings, within the
 * caller's transaction. A list that is absent or null leaves its table alone, while an empty one
 * replaces what was there; for the invoice range and the open shift a null is itself news and
 * clears the stored value. Where unpushed local work is ahead of the server, the local state is
 * kept. A malformed part throws after earlier parts were already written, so the old data comes
 * back only if the transaction is rolled back. The logo plan must be prepared beforehand.
 */
#include "core/sync/pull_small_lists.h"

#include "core/data/local/app_database.h"
#include "core/data/local/settings_keys.h"
#include "core/data/local/settings_store.h"
#include "core/domain/branch_info.h"
#include "core/sync/pull_fields.h"
#include "core/sync/pull_logo_plan.h"

#include <QSet>

namespace qv {

using namespace json;

namespace {

// Compared with the status text of the outbox rows. With another spelling pendingAggregates would
// find nothing, and the answer would overwrite local changes not pushed yet.
const QString pending = QStringLiteral("pendiente");

QString key(const char* k) { return QString::fromLatin1(k); }

// The stored setting as a JSON object; a stored text that is not one fails the pull.
std::optional<Json> storedObject(db::Tx& tx, const char* name) {
    const auto text = db::SettingsStore::read(tx, key(name));
    if (!text) return std::nullopt;
    Json value = parseJson(*text);
    if (!value.is_object()) throw JsonTypeError(std::string("the stored setting \"") + name + "\" is not an object");
    return value;
}

// Distinct aggregate ids of pending operations whose type matches `typePattern` (SQL LIKE).
QSet<QString> pendingAggregates(db::Tx& tx, const QString& typePattern) {
    const auto& ops = tx.db().outboxOps();
    QSet<QString> ids;
    const auto rows = tx.getColumns(db::selectOnly(ops, {ops.aggregateId})
                                        .distinct()
                                        .where(ops.status.equals(pending) && ops.type.like(typePattern)));
    for (const auto& row : rows) {
        // An operation without an aggregate id names no row to protect, so it adds nothing to the
        // set.
        if (auto id = row.read(ops.aggregateId)) ids.insert(*id);
    }
    return ids;
}

// True for a null value too, unlike optList, which treats null as absent. That is how
// "invoice_range": null can clear the stored range while a missing key leaves it alone.
bool hasKey(const Json& obj, const char* name) { return obj.find(name) != obj.end(); }

// Replaces a whole table with one row per element of `list`.
template <class Table, class Make>
void replaceTable(db::Tx& tx, const Table& table, const Json& list, const char* name, Make make) {
    // The old rows go first, so an element may reuse an id from the previous list. An element that
    // make refuses throws with the table already emptied.
    tx.deleteWhere(table);
    PullFields::forEach(list, name, [&](const Json& element) { tx.insert(table, make(element)); });
}

}  // namespace

// The hub's key is returned and not stored here, so the caller has to take it from the result; it
// is empty when the answer has no hub object.
std::optional<QString> PullSmallLists::replace(db::Tx& tx, const Json& answer, const PullLogoPlan& logos) {
    const db::AppDatabase& db = tx.db();
    // Needed only for the open shift: without a user in the stored session, the answer's time
    // entry is skipped.
    const std::optional<qint64> userId = currentUserId(tx);

    if (const Json* list = PullFields::optList(answer, "deliveries")) replaceDeliveries(tx, *list);

    if (const Json* list = PullFields::optList(answer, "delivery_partners")) {
        // A partner sent without these flags both collects payment and delivers; it takes an
        // explicit false to turn one off.
        replaceTable(tx, db.deliveryPartners(), *list, "delivery_partners", [](const Json& p) {
            return db::DeliveryPartnersCompanion{
                .id = requireInt(p, "id"),
                .name = requireString(p, "name"),
                .collectsPayment = optBool(p, "collects_payment").value_or(true),
                .delivers = optBool(p, "delivers").value_or(true),
            };
        });
    }
    if (const Json* list = PullFields::optList(answer, "drivers")) {
        replaceTable(tx, db.drivers(), *list, "drivers", [](const Json& d) {
            return db::DriversCompanion{.id = requireInt(d, "id"), .name = requireString(d, "name")};
        });
    }
    if (const Json* list = PullFields::optList(answer, "modifier_groups")) replaceModifierGroups(tx, *list);
    if (const Json* list = PullFields::optList(answer, "kitchen_stations")) {
        replaceTable(tx, db.kitchenStations(), *list, "kitchen_stations", [](const Json& k) {
            return db::KitchenStationsCompanion{.id = requireInt(k, "id"), .name = requireString(k, "name")};
        });
    }

    std::optional<QString> hubKey;
    if (const Json* hub = optObject(answer, "hub")) {
        try {
            hubKey = requireString(*hub, "key");
        } catch (const JsonTypeError& e) {
            // forEach adds a place only to errors in list elements, so each single object puts its
            // own name in front of the message.
            throw JsonTypeError(std::string("hub: ") + e.what());
        }
        const auto address = hub->find("address");
        // Without a text address the stored one stays, and LAN exchanges go on using it.
        if (address != hub->end() && address->is_string()) {
            db::SettingsStore::write(tx, key(keys::hubAddress), fromStd(address->get<std::string>()));
        }
    }

    // Each name is both the answer's key and the setting's key, so changing one of these constants
    // changes both. The values are stored as sent, with no check of their shape; an empty list
    // overwrites the old value, a null does not.
    for (const char* name : {keys::soldOutProductIds, keys::reservations, keys::waitlist, keys::promotions,
                             keys::benefits}) {
        const auto it = answer.find(name);
        if (it != answer.end() && !it->is_null()) db::SettingsStore::write(tx, key(name), dumpJson(*it));
    }

    if (const Json* list = PullFields::optList(answer, "payment_methods")) {
        replaceTable(tx, db.paymentMethods(), *list, "payment_methods", [](const Json& m) {
            const auto flag = m.find("requires_reference");
            // Accepts true or the number 1. A false, 0, 2, "1" or missing flag means that no
            // reference is required.
            const bool requiresReference =
                flag != m.end() && ((flag->is_boolean() && flag->get<bool>()) || (flag->is_number() && *flag == 1));
            return db::PaymentMethodsCompanion{
                .id = requireInt(m, "id"),
                .name = requireString(m, "name"),
                .type = requireString(m, "type"),
                .requiresReference = requiresReference,
            };
        });
    }

    if (const Json* branch = optObject(answer, "branch")) {
        // Stored as it comes, but only once the till can read it: a branch it cannot read would
        // fail every charge's ticket later.
        try {
            BranchInfo::fromJson(*branch);
        } catch (const JsonTypeError& e) {
            throw JsonTypeError(std::string("branch: ") + e.what());
        }
        db::SettingsStore::write(tx, key(keys::branch), dumpJson(*branch));
        const auto brand = branch->find("brand");
        // The logo plan needs this same brand object to be anything but Keep, so applying it here
        // loses nothing, and brand and logos change in one transaction. A branch without a brand
        // leaves the stored brand as it was.
        if (brand != branch->end() && brand->is_object()) {
            db::SettingsStore::write(tx, key(keys::brand), dumpJson(*brand));
            logos.apply(tx);
        }
    }

    // Reading a const object with [] requires the key to exist, so hasKey has to come first, here
    // and for the time entry.
    if (hasKey(answer, "invoice_range")) replaceInvoiceRange(tx, answer["invoice_range"]);

    if (const Json* session = optObject(answer, "cash_session")) {
        try {
            // A stored row that conflicts with this one stays untouched, so the answer adds a
            // session this terminal lacks but does not rewrite one it already holds.
            tx.insert(db.cashSessions(),
                      db::CashSessionsCompanion::insert({
                          .id = requireString(*session, "id"),
                          .openingCents = requireInt(*session, "opening_cents"),
                          .openedAt = PullFields::requireTime(*session, "opened_at"),
                      }),
                      db::InsertMode::OrIgnore);
        } catch (const JsonTypeError& e) {
            throw JsonTypeError(std::string("cash_session: ") + e.what());
        }
    }

    // One pending clock operation is enough to skip the whole step, because the local shift is
    // then newer than the answer. A null entry does pass, and means that the user has no open
    // shift.
    if (hasKey(answer, "time_entry") && userId &&
        pendingAggregates(tx, QStringLiteral("clock.%")).isEmpty()) {
        replaceOpenShift(tx, answer["time_entry"], *userId);
    }

    if (const Json* list = PullFields::optList(answer, "printers")) {
        // The station and the address may be absent; the other members are required, so a printer
        // without an address must still carry a port.
        replaceTable(tx, db.printers(), *list, "printers", [](const Json& p) {
            return db::PrintersCompanion{
                .id = requireInt(p, "id"),
                .kitchenStationId = optInt(p, "kitchen_station_id"),
                .name = requireString(p, "name"),
                .purpose = requireString(p, "purpose"),
                .connection = requireString(p, "connection"),
                .address = optString(p, "address"),
                .port = requireInt(p, "port"),
                .paperWidthMm = requireInt(p, "paper_width_mm"),
            };
        });
    }
    return hubKey;
}

// Empty both when no session is stored and when the session has no user id. A stored session that
// is not an object throws and so fails the pull.
std::optional<qint64> PullSmallLists::currentUserId(db::Tx& tx) {
    const std::optional<Json> session = storedObject(tx, keys::session);
    if (!session) return std::nullopt;
    return optInt(*session, "user_id");
}

void PullSmallLists::replaceDeliveries(db::Tx& tx, const Json& list) {
    const auto& t = tx.db().deliveries();
    // A delivery with a pending assignment or status change keeps its local row until pushed.
    const QSet<QString> keep = pendingAggregates(tx, QStringLiteral("delivery.%"));
    // With orders A, B and C stored, a pending operation on A and an answer listing A and B, this
    // deletes B and C. The loop then skips A and inserts B, so C is gone and A keeps its local
    // state.
    tx.deleteWhere(t, t.orderId.isNotIn(keep.values()));
    PullFields::forEach(list, "deliveries", [&](const Json& d) {
        const QString orderId = requireString(d, "order_id");
        // The kept row is still in the table, so inserting it again would clash with it. The other
        // members of a skipped delivery are not read, and an error in them goes unnoticed.
        if (keep.contains(orderId)) return;
        tx.insert(t, db::DeliveriesCompanion{
                         .orderId = orderId,
                         .number = requireString(d, "number"),
                         .orderStatus = requireString(d, "order_status"),
                         .totalCents = requireInt(d, "total_cents"),
                         .status = requireString(d, "status"),
                         .driverId = optInt(d, "driver_id"),
                         .driverName = optString(d, "driver_name"),
                         .zone = optString(d, "zone"),
                         .feeCents = optInt(d, "fee_cents").value_or(0),
                         .address = requireString(d, "address"),
                         .reference = optString(d, "reference"),
                         .customerName = optString(d, "customer_name"),
                         .customerPhone = optString(d, "customer_phone"),
                         .latitude = optNumber(d, "latitude"),
                         .longitude = optNumber(d, "longitude"),
                         .driverLatitude = optNumber(d, "driver_latitude"),
                         .driverLongitude = optNumber(d, "driver_longitude"),
                         .driverLocatedAt = PullFields::optTime(d, "driver_located_at"),
                         .partnerId = optInt(d, "partner_id"),
                         .partnerName = optString(d, "partner_name"),
                         .pickupName = optString(d, "pickup_name"),
                         .pickupAddress = optString(d, "pickup_address"),
                         .createdAt = PullFields::requireTime(d, "created_at"),
                     });
    });
}

void PullSmallLists::replaceModifierGroups(db::Tx& tx, const Json& list) {
    const auto& groups = tx.db().modifierGroups();
    const auto& modifiers = tx.db().modifiers();
    const auto& links = tx.db().productModifierGroups();
    // The three tables are cleared together because modifiers and product links carry a group id:
    // rows left behind could point to a group that is no longer sent.
    tx.deleteWhere(groups);
    tx.deleteWhere(modifiers);
    tx.deleteWhere(links);
    PullFields::forEach(list, "modifier_groups", [&](const Json& g) {
        const qint64 groupId = requireInt(g, "id");
        tx.insert(groups, db::ModifierGroupsCompanion{
                              .id = groupId,
                              .name = requireString(g, "name"),
                              .minSelect = requireInt(g, "min_select"),
                              .maxSelect = requireInt(g, "max_select"),
                          });
        // Errors in the nested lists gain both places on the way out, as in "modifier_groups[2]:
        // modifiers[0]: " followed by the cause.
        PullFields::forEach(requireArray(g, "modifiers"), "modifiers", [&](const Json& m) {
            tx.insert(modifiers, db::ModifiersCompanion{
                                     .id = requireInt(m, "id"),
                                     .groupId = groupId,
                                     .name = requireString(m, "name"),
                                     .priceCents = requireInt(m, "price_cents"),
                                     .sortOrder = requireInt(m, "sort_order"),
                                     .isActive = requireBool(m, "is_active"),
                                 });
        });
        const Json& productIds = requireArray(g, "product_ids");
        PullFields::forEach(productIds, "product_ids", [&](const Json& p) {
            // The elements are bare numbers without a key, so the type is checked here; 2.5 is
            // refused rather than cut to 2.
            if (!p.is_number_integer()) throw JsonTypeError("a product id must be an integer");
            tx.insert(links, db::ProductModifierGroupsCompanion{.productId = p.get<qint64>(), .groupId = groupId});
        });
    });
}

void PullSmallLists::replaceInvoiceRange(db::Tx& tx, const Json& value) {
    // Null and any other value that is not an object clear the range, along with the next number
    // kept in it.
    if (!value.is_object()) {
        db::SettingsStore::remove(tx, key(keys::invoiceRange));
        return;
    }
    // A copy, because next_number may be raised below; the other members are stored as they came.
    Json range = value;
    // The terminal may have issued numbers the server has not seen yet: never go back.
    if (const std::optional<Json> stored = storedObject(tx, keys::invoiceRange)) {
        const auto storedId = stored->find("id");
        const auto answerId = range.find("id");
        // Numbers are compared only within one range. With range 4 stored at 120, an answer of 115
        // for range 4 becomes 120 and one of 130 stays 130, while range 5 starting at 1 is stored
        // at 1.
        if (storedId != stored->end() && answerId != range.end() && *storedId == *answerId) {
            // Read outside the try, so an error in the stored range is not reported as one in the
            // answer.
            const qint64 storedNext = requireInt(*stored, "next_number");
            try {
                if (requireInt(range, "next_number") < storedNext) range["next_number"] = storedNext;
            } catch (const JsonTypeError& e) {
                throw JsonTypeError(std::string("invoice_range: ") + e.what());
            }
        }
    }
    db::SettingsStore::write(tx, key(keys::invoiceRange), dumpJson(range));
}

void PullSmallLists::replaceOpenShift(db::Tx& tx, const Json& value, qint64 userId) {
    const auto& t = tx.db().timeEntries();
    // Only this user's open shift goes; closed shifts and those of other users stay. When the
    // answer holds no entry, this delete is the whole change.
    tx.deleteWhere(t, t.userId.equals(userId) && t.clockOutAt.isNull());
    if (!value.is_object()) return;
    try {
        // The delete spares closed shifts, so a row with this id may still exist; it is then
        // updated instead of failing the insert.
        tx.insertOnConflictUpdate(t, db::TimeEntriesCompanion::insert({
                                         .id = requireString(value, "id"),
                                         .userId = userId,
                                         .clockInAt = PullFields::requireTime(value, "clock_in_at"),
                                     }));
    } catch (const JsonTypeError& e) {
        throw JsonTypeError(std::string("time_entry: ") + e.what());
    }
}

}  // namespace qv
