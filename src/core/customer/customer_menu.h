#pragma once

#include "core/customer/delivery_zone_info.h"
#include "core/customer/menu_option_group.h"
#include "core/customer/menu_promotion.h"
#include "core/data/local/tables/categories_table.h"
#include "core/data/local/tables/products_table.h"
#include "core/domain/service_profile.h"
#include "core/util/json.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace qv {

// A branch's menu as the customer server gives it. The catalogue rows are built in memory and
// never stored.
struct CustomerMenu {
    QString branchName;
    QList<db::Category> categories;
    QList<db::Product> products;
    QHash<qint64, QString> descriptions;
    QHash<qint64, QString> imageUrls;
    QList<db::ModifierGroup> groups;
    QList<db::Modifier> options;  // every group's options, group after group
    QHash<qint64, QSet<qint64>> groupProducts;  // group id -> product ids
    QList<DeliveryZoneInfo> deliveryZones;
    ServiceProfile profile;
    bool online = true;
    QSet<qint64> soldOut;
    bool openNow = true;
    std::optional<QString> hoursToday;
    std::optional<QString> closedMessage;
    bool acceptsReservations = false;
    qint64 reservationMaxParty = 0;
    std::optional<MenuPromotion> promotion;
    qint64 pointValueCents = 0;
    double lempirasPerPoint = 10;
    std::optional<QString> whatsapp;

    static CustomerMenu fromJson(const Json& j);

    bool isAvailable(qint64 productId) const { return !soldOut.contains(productId); }
    // The groups that apply to the dish, in menu order, each with its options.
    QList<MenuOptionGroup> groupsFor(qint64 productId) const;
    bool hasGroups(qint64 productId) const;
    // Position of the category in the list (the dish picture's colour seed); -1 when absent.
    int categoryIndex(qint64 categoryId) const;
};

}  // namespace qv
