#pragma once

#include "core/domain/app_module.h"
#include "core/domain/app_role.h"
#include "core/util/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

// Who is signed in, in which role, at which branch and terminal.
struct Session {
    AppRole role = AppRole::mesero;
    QString displayName;
    std::optional<qint64> userId;
    std::optional<qint64> tableId;
    std::optional<QString> terminalCode;
    std::optional<QString> branchName;
    std::optional<qint64> branchId;

    // All seven keys in member order, absent values as null.
    Json toJson() const;
    // "role" must name an AppRole exactly and "display_name" must be a text.
    static Session fromJson(const Json& j);

    QList<AppModule> modules() const;
    // A session with a terminal code syncs with the server; one without is a demonstration.
    bool isConnected() const { return terminalCode.has_value(); }

    bool operator==(const Session&) const = default;
};

}  // namespace qv
