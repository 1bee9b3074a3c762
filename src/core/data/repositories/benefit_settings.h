#pragma once

#include "core/data/repositories/promotion_info.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

// The branch's benefit values, from the settings "benefits" and "promotions".
struct BenefitSettings {
    double seniorPercent = 25;
    double fourthAgePercent = 35;
    qint64 pointValueCents = 50;  // value of one loyalty point
    QList<PromotionInfo> promotions;

    // Missing settings, keys or nulls take the defaults; malformed JSON is a JsonTypeError.
    static BenefitSettings fromSettings(const std::optional<QString>& benefits,
                                        const std::optional<QString>& promotions);

    bool operator==(const BenefitSettings&) const = default;
};

}  // namespace qv
