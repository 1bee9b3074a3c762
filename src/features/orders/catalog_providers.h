#pragma once

#include "core/data/local/app_database.h"
#include "core/di/container.h"
#include "features/orders/modifier_group_options.h"

#include <QList>

namespace qv {

// Every dining table, by area then id; the screens filter by status.
extern const StreamProvider<QList<db::DiningTable>> tablesProvider;
// Active categories by sort order.
extern const StreamProvider<QList<db::Category>> categoriesProvider;
// Active products of one category, by name.
extern const StreamProviderFamily<QList<db::Product>, qint64> productsProvider;
// Active products whose name contains the (trimmed) text, by name, at most 60. Released once no
// screen watches that text.
extern const StreamProviderFamily<QList<db::Product>, QString> productSearchProvider;
// Active products of active categories, by category order then name.
extern const StreamProvider<QList<db::Product>> allProductsProvider;
// A product's modifier groups with their active options. Not kept: every read after the last
// reader let go reads the catalogue again, so groups that a sync brought later are seen.
extern const FutureProviderFamily<QList<ModifierGroupOptions>, qint64> productModifiersProvider;

// The most rows a search gives.
inline constexpr int productSearchLimit = 60;

}  // namespace qv
