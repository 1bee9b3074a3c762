#pragma once

#include <QString>

#include <optional>

namespace qv {

// Where the customer terminal orders: server, branch and, for a table tablet, the table.
struct CustomerConfig {
    QString serverUrl;
    QString branchCode;
    std::optional<QString> tableToken;
    std::optional<QString> tableName;

    bool tableMode() const { return tableToken.has_value(); }
    friend bool operator==(const CustomerConfig&, const CustomerConfig&) = default;
};

}  // namespace qv
