#pragma once

#include "core/util/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

// One line of a customer's order as the server gives it.
struct CustomerOrderItem {
    std::optional<qint64> productId;
    QList<qint64> modifierIds;
    QString name;
    double quantity = 0;
    QString status;
    QList<QString> modifiers;
    std::optional<QString> notes;

    static CustomerOrderItem fromJson(const Json& j);
};

}  // namespace qv
