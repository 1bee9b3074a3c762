#pragma once

#include "core/util/json.h"

#include <QString>

#include <optional>

namespace qv {

// The branch details of the setting "branch", as printed on receipts.
struct BranchInfo {
    QString name;
    std::optional<QString> legalName;
    std::optional<QString> rtn;
    std::optional<QString> address;
    std::optional<QString> phone;
    double suggestedTipPercent = 10.0;

    // "name" is required; the other keys may be absent or null. Further keys are ignored.
    // Throws JsonTypeError for a missing name or a value of another type.
    static BranchInfo fromJson(const Json& json);

    bool operator==(const BranchInfo&) const = default;
};

}  // namespace qv
