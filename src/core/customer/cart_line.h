#pragma once

#include "core/data/local/tables/modifiers_table.h"
#include "core/data/local/tables/products_table.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

// One dish in the customer's cart with its chosen options.
struct CartLine {
    db::Product product;
    qint64 quantity = 1;
    QList<db::Modifier> options;
    std::optional<QString> note;

    qint64 unitCents() const;
    qint64 totalCents() const { return unitCents() * quantity; }
};

qint64 cartTotal(const QList<CartLine>& lines);
qint64 cartCount(const QList<CartLine>& lines);

}  // namespace qv
