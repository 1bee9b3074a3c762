/*
 * Builds the benefit values from two stored JSON texts, starting from the struct's defaults and
 * overwriting only what the texts supply.
 */
#include "core/data/repositories/benefit_settings.h"

namespace qv {

BenefitSettings BenefitSettings::fromSettings(const std::optional<QString>& benefits,
                                              const std::optional<QString>& promotions) {
    BenefitSettings s;
    if (benefits) {
        const Json b = parseJson(*benefits);
        if (!b.is_object()) throw JsonTypeError("the \"benefits\" setting must be an object");
        // An absent key keeps the default already in s: a "benefits" object holding just
        // senior_percent 30 gives 30, 35 and 50.
        s.seniorPercent = json::optNumber(b, "senior_percent").value_or(s.seniorPercent);
        s.fourthAgePercent = json::optNumber(b, "fourth_age_percent").value_or(s.fourthAgePercent);
        s.pointValueCents = json::optInt(b, "point_value_cents").value_or(s.pointValueCents);
    }
    if (promotions) {
        const Json p = parseJson(*promotions);
        if (!p.is_null()) {
            if (!p.is_array()) throw JsonTypeError("the \"promotions\" setting must be a list");
            for (const Json& item : p) s.promotions.append(PromotionInfo::fromJson(item));
        }
    }
    return s;
}

}  // namespace qv
