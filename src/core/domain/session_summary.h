#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace qv {

// The totals of one cash session.
struct SessionSummary {
    qint64 openingCents = 0;
    // Payment-method name and the sum of its amounts, names in the order first met.
    QList<std::pair<QString, qint64>> byMethod;
    qint64 cashSalesCents = 0;
    qint64 cashTipsCents = 0;
    qint64 cashInCents = 0;
    qint64 cashOutCents = 0;
    qint64 tipsCents = 0;
    qint64 invoicedCents = 0;
    qint64 tax15Cents = 0;
    qint64 tax18Cents = 0;
    qint64 issuedCount = 0;
    qint64 voidedCount = 0;
    std::optional<QString> firstNumber;
    std::optional<QString> lastNumber;

    // The cash the drawer should hold; change handed back is not part of it.
    qint64 expectedCashCents() const {
        return openingCents + cashSalesCents + cashTipsCents + cashInCents - cashOutCents;
    }

    bool operator==(const SessionSummary&) const = default;
};

}  // namespace qv
