#pragma once

#include "core/setup/setup_branch.h"

namespace qv {

// The server's setup answer: the restaurant's name and its branches in answer order.
struct SetupInfo {
    QString name;
    QList<SetupBranch> branches;

    // "restaurant"."name" gives the name ("Quenvira" without one); "branches" must be a list.
    static SetupInfo fromJson(const Json& j);

    bool operator==(const SetupInfo&) const = default;
};

}  // namespace qv
