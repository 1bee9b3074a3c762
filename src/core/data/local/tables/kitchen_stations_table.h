/*
 * Describes kitchen_stations; products, printers and order_items point at a station through a
 * nullable kitchen_station_id.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

#define QV_KITCHEN_STATIONS_COLUMNS(X) \
    X(id, "id", Int, NotNull, NoDefault, Auto, "")                                        \
    X(name, "name", Text, NotNull, NoDefault, Required, "")

QV_DB_TABLE(KitchenStations, KitchenStation, "kitchen_stations", "kitchenStations", "id", NoRowid, QV_KITCHEN_STATIONS_COLUMNS)

}  // namespace qv::db
