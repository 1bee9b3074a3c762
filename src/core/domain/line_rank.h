#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qv {

// Kitchen progress of a line: "pendiente" 0 .. "entregado" 4; "anulado" and unknown words have none.
std::optional<int> lineRank(const QString& lineStatus);

// The order status that the lowest rank among its counted lines gives: 4 "entregado",
// 3 "listo", lower "enviado".
QString orderStatusForRank(int lowestRank);

// The status an order takes after its lines moved: closed orders ("pagado", "anulado") keep theirs,
// and so does an order with no line other than pending and void ones. An unranked word counts as 0.
QString derivedOrderStatus(const QString& currentStatus, const QList<QString>& lineStatuses);

}  // namespace qv
