#pragma once

#include "core/setup/setup_terminal.h"

#include <QList>

namespace qv {

// A branch of the setup answer with its terminals in answer order.
struct SetupBranch {
    QString code;
    QString name;
    QList<SetupTerminal> terminals;

    // "code", "name" required; "terminals" absent gives none.
    static SetupBranch fromJson(const Json& j);

    bool operator==(const SetupBranch&) const = default;
};

}  // namespace qv
