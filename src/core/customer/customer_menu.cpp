/*
 * Builds the in-memory menu from one server answer and answers lookups on it. Groups, their
 * options and the products they apply to are kept in three separate containers tied together by
 * group id, and groupsFor joins them again for one dish. Descriptions, pictures and sold-out marks
 * sit beside the products, keyed by product id.
 */
#include "core/customer/customer_menu.h"

#include "core/customer/customer_json.h"

namespace qv {

using namespace customer_json;

// Absent categories, products, groups or zones read as empty lists, but an entry lacking a
// required field fails the whole menu. Catalogue fields the answer does not supply, such as the
// kitchen station and sku, are left blank, and rows are marked active.
CustomerMenu CustomerMenu::fromJson(const Json& j) {
    CustomerMenu m;
    m.branchName = json::requireString(json::requireObject(j, "branch"), "name");
    for (const Json& c : objectList(j, "categories")) {
        db::Category cat;
        cat.id = json::requireInt(c, "id");
        cat.name = json::requireString(c, "name");
        cat.sortOrder = intOr(c, "sort_order", 0);
        cat.isActive = true;
        m.categories.append(cat);
    }
    for (const Json& p : objectList(j, "products")) {
        db::Product prod;
        prod.id = json::requireInt(p, "id");
        prod.categoryId = json::requireInt(p, "category_id");
        prod.name = json::requireString(p, "name");
        prod.priceCents = json::requireInt(p, "price_cents");
        prod.taxRatePercent = json::requireNumber(p, "tax_rate_percent");
        prod.priceIncludesTax = strictTrue(p, "price_includes_tax");
        prod.kitchenStationId = std::nullopt;
        prod.sku = QString();
        prod.imageUrl = std::nullopt;
        prod.isActive = true;
        if (auto d = json::optString(p, "description"); d && !d->isEmpty()) m.descriptions.insert(prod.id, *d);
        // The address goes to imageUrls, while the product's own imageUrl stays empty; an empty
        // text leaves no entry.
        if (auto u = json::optString(p, "image_url"); u && !u->isEmpty()) m.imageUrls.insert(prod.id, *u);
        // Only a literal false marks the dish sold out. With "available" absent, strictFalse
        // returns true and the dish stays orderable.
        if (!strictFalse(p, "available")) m.soldOut.insert(prod.id);
        m.products.append(prod);
    }
    for (const Json& g : objectList(j, "modifier_groups")) {
        db::ModifierGroup group;
        group.id = json::requireInt(g, "id");
        group.name = json::requireString(g, "name");
        group.minSelect = json::requireInt(g, "min_select");
        group.maxSelect = json::requireInt(g, "max_select");
        for (const Json& o : requireObjectList(g, "modifiers")) {
            db::Modifier option;
            option.id = json::requireInt(o, "id");
            option.groupId = group.id;
            option.name = json::requireString(o, "name");
            option.priceCents = json::requireInt(o, "price_cents");
            option.sortOrder = intOr(o, "sort_order", 0);
            option.isActive = true;
            m.options.append(option);
        }
        // Called for its check alone: intList by itself would accept an absent list as empty.
        json::requireArray(g, "product_ids");
        const QList<qint64> ids = intList(g, "product_ids");
        m.groupProducts.insert(group.id, QSet<qint64>(ids.begin(), ids.end()));
        m.groups.append(group);
    }
    for (const Json& z : objectList(j, "delivery_zones")) m.deliveryZones.append(DeliveryZoneInfo::fromJson(z));
    m.profile = ServiceProfile::fromJson(j);
    const Json* offers = json::optObject(j, "offers");
    // Without an "offers" object, or without the flag inside it, online ordering counts as on.
    m.online = offers ? boolOr(*offers, "online", true) : true;
    m.openNow = boolOr(j, "open_now", true);
    m.hoursToday = json::optString(j, "hours_today");
    m.closedMessage = json::optString(j, "closed_message");
    m.acceptsReservations = strictTrue(j, "accepts_reservations");
    m.reservationMaxParty = intOr(j, "reservation_max_party", 0);
    if (const Json* promo = json::optObject(j, "promotion")) m.promotion = MenuPromotion::fromJson(*promo);
    if (const Json* loyalty = json::optObject(j, "loyalty")) {
        m.pointValueCents = intOr(*loyalty, "point_value_cents", 0);
        m.lempirasPerPoint = json::optNumber(*loyalty, "lempiras_per_point").value_or(10);
    }
    const Json* restaurant = json::optObject(j, "restaurant");
    std::optional<QString> phone;
    // The restaurant's number wins whenever it is not null. If it is blank, blankToNull leaves no
    // number at all, and the top-level one is not tried.
    if (restaurant && restaurant->contains("whatsapp") && !restaurant->at("whatsapp").is_null()) {
        phone = json::optString(*restaurant, "whatsapp");
    } else {
        phone = json::optString(j, "whatsapp");
    }
    m.whatsapp = blankToNull(phone);
    return m;
}

QList<MenuOptionGroup> CustomerMenu::groupsFor(qint64 productId) const {
    QList<MenuOptionGroup> out;
    for (const db::ModifierGroup& g : groups) {
        // A group id with no entry yields an empty set, so the group is skipped.
        if (!groupProducts.value(g.id).contains(productId)) continue;
        MenuOptionGroup entry{g, {}};
        for (const db::Modifier& o : options) {
            if (o.groupId == g.id) entry.options.append(o);
        }
        // A matching group is kept even when it has no options.
        out.append(entry);
    }
    return out;
}

// Same test as groupsFor, stopping at the first match and building no lists.
bool CustomerMenu::hasGroups(qint64 productId) const {
    for (const db::ModifierGroup& g : groups) {
        if (groupProducts.value(g.id).contains(productId)) return true;
    }
    return false;
}

int CustomerMenu::categoryIndex(qint64 categoryId) const {
    for (int i = 0; i < categories.size(); ++i) {
        if (categories[i].id == categoryId) return i;
    }
    return -1;
}

}  // namespace qv
