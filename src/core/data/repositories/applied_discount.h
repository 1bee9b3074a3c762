#pragma once

#include "core/util/json.h"

#include <QMap>
#include <QString>

#include <optional>

namespace qv {

// One discount applied to an order, with every covered line's share so it can be taken back
// exactly. Kept as a JSON list in the order's "discounts_json".
struct AppliedDiscount {
    QString id;
    QString kind;  // "promocion", "cupon", "tercera_edad" or "cuarta_edad"
    QString label;
    std::optional<double> percent;  // nothing for a fixed amount
    qint64 amountCents = 0;
    QMap<QString, qint64> itemShares;  // line id -> cents, in ascending id order
    std::optional<QString> beneficiaryName;

    bool isSenior() const;
    Json toJson() const;
    // A value of the wrong type is a JsonTypeError.
    static AppliedDiscount fromJson(const Json& j);

    bool operator==(const AppliedDiscount&) const = default;
};

}  // namespace qv
