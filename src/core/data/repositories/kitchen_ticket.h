#pragma once

#include "core/data/repositories/kitchen_line.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace qv {

// One order at one kitchen station.
struct KitchenTicket {
    QString orderId;
    QString number;
    QString destination;
    std::optional<qint64> stationId;  // of the lines, absent for lines without station
    QString stationName;              // "Cocina" for lines without a known station
    QDateTime sentAt;     // of the first line, or the order's opening time
    QList<KitchenLine> lines;

    friend bool operator==(const KitchenTicket&, const KitchenTicket&) = default;
};

}  // namespace qv
