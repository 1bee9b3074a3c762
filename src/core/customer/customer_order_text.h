#pragma once

#include "core/customer/cart_line.h"
#include "core/customer/customer_menu.h"
#include "core/customer/customer_order.h"

#include <QList>
#include <QString>

namespace qv {

// The customer's word for a line status ("en_preparacion" -> "Preparándose").
QString customerItemStatus(const QString& status);
// One sentence on how far the order has come.
QString customerOrderHeadline(const CustomerOrder& order);

// A past order split into the lines that can be ordered again from today's menu and the names of
// those that cannot.
struct ReorderResult {
    QList<CartLine> lines;
    QList<QString> unavailable;
};
ReorderResult reorderLines(const CustomerMenu& menu, const CustomerOrder& order);

}  // namespace qv
