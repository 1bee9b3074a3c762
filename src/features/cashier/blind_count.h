#pragma once

#include "core/data/repositories/cashier_repository.h"

#include <QList>
#include <QMap>
#include <QString>

namespace qv {

// The arithmetic of the blind count: bills counted by denomination and the loose coins as one
// amount, turned into the counts the till closes with.
class BlindCount {
public:
    // L 500 down to L 1, in cents, in the order the drawer is counted.
    static const QList<qint64>& denominations();
    // Counts longer than this are refused (read as 0), so no total can overflow.
    static constexpr int maxCountDigits = 6;
    // The loose coins' key: its value is cents, so key x value is cents for every entry.
    static constexpr qint64 coinsKey = 1;

    // A count as typed: surrounding blanks ignored, then ASCII digits only, at most
    // maxCountDigits of them; anything else (a sign, a point, letters) counts 0.
    static qint64 parseCount(const QString& text);
    // Bills in denomination order, then the coins (parseCents, 0 when no amount or above the
    // bound of every typed amount).
    static CashierRepository::Counts counts(const QMap<qint64, QString>& billTexts, const QString& coinsText);
    static qint64 total(const CashierRepository::Counts& counts);
};

}  // namespace qv
