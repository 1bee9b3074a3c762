#pragma once

#include "core/customer/cart_line.h"
#include "core/di/notifier.h"

#include <QList>

namespace qv {

// The customer's cart, kept in memory for the life of the program. Lines are never merged.
class CartNotifier : public Notifier<QList<CartLine>> {
public:
    void add(const CartLine& line);
    void addAll(const QList<CartLine>& lines);
    void removeAt(int index);
    void clear() { setState({}); }
};

}  // namespace qv
