#pragma once

#include "core/data/local/app_database.h"
#include "core/di/container.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace qv {

// One order's row, nothing when it is not in this terminal's database. The order families are
// released once no screen watches that order.
extern const StreamProviderFamily<std::optional<db::Order>, QString> orderProvider;
// One order's lines of every status, by creation time then id.
extern const StreamProviderFamily<QList<db::OrderItem>, QString> orderItemsProvider;
// One order's line options by line id.
extern const StreamProviderFamily<QMap<QString, QList<db::OrderItemModifier>>, QString> orderItemModifiersProvider;

}  // namespace qv
