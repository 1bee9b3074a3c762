/*
 * Derives an order's status from its lines: each counted line is ranked, the lowest rank is kept,
 * and that rank picks the order word, so the line furthest behind decides.
 */
#include "core/domain/line_rank.h"

#include "core/domain/status_words.h"

#include <algorithm>

namespace qv {

std::optional<int> lineRank(const QString& s) {
    if (s == lineStatus::pendiente) return 0;
    if (s == lineStatus::enviado) return 1;
    if (s == lineStatus::enPreparacion) return 2;
    if (s == lineStatus::listo) return 3;
    if (s == lineStatus::entregado) return 4;
    return std::nullopt;
}

QString orderStatusForRank(int lowestRank) {
    if (lowestRank >= 4) return orderStatus::entregado;
    if (lowestRank == 3) return orderStatus::listo;
    return orderStatus::enviado;
}

QString derivedOrderStatus(const QString& currentStatus, const QList<QString>& lineStatuses) {
    if (orderStatus::isClosed(currentStatus)) return currentStatus;
    std::optional<int> lowest;
    for (const QString& s : lineStatuses) {
        // Skipped before ranking, since a pending line's 0 would hold the whole order at
        // "enviado".
        if (s == lineStatus::pendiente || s == lineStatus::anulado) continue;
        // Lines "listo" and "en_preparacion" rank 3 and 2; the lowest, 2, gives "enviado".
        const int rank = lineRank(s).value_or(0);
        lowest = lowest ? std::min(*lowest, rank) : rank;
    }
    return lowest ? orderStatusForRank(*lowest) : currentStatus;
}

}  // namespace qv
