#pragma once

#include "core/util/json.h"

#include <QString>

#include <optional>

namespace qv {

// A promotion configured for the branch, or a coupon as the server's lookup returns it.
struct PromotionInfo {
    qint64 id = 0;
    std::optional<QString> code;  // coupons only
    QString name;
    QString label;
    QString kind;  // "porcentaje" or "monto" (lempiras)
    double value = 0;
    std::optional<qint64> categoryId;
    qint64 minSubtotalCents = 0;

    static PromotionInfo fromJson(const Json& j);

    bool operator==(const PromotionInfo&) const = default;
};

}  // namespace qv
