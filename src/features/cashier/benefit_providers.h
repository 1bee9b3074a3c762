#pragma once

#include "core/data/local/tables.h"
#include "core/data/repositories/applied_discount.h"
#include "core/data/repositories/benefit_settings.h"
#include "core/di/container.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

// What the customer benefits panel follows: the order row (nothing when it is not on this
// terminal), its applied discounts and the branch's benefit settings.
extern const StreamProviderFamily<std::optional<db::Order>, QString> orderRowProvider;
extern const StreamProviderFamily<QList<AppliedDiscount>, QString> orderDiscountsProvider;
extern const StreamProvider<BenefitSettings> benefitSettingsProvider;

}  // namespace qv
