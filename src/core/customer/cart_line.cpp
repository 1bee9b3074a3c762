/*
 * Adds up the cart in whole cents; option prices count per unit, so a 1000 dish with a 150 option,
 * quantity 2, totals 2300.
 */
#include "core/customer/cart_line.h"

namespace qv {

qint64 CartLine::unitCents() const {
    qint64 cents = product.priceCents;
    for (const db::Modifier& o : options) cents += o.priceCents;
    return cents;
}

qint64 cartTotal(const QList<CartLine>& lines) {
    qint64 total = 0;
    for (const CartLine& l : lines) total += l.totalCents();
    return total;
}

qint64 cartCount(const QList<CartLine>& lines) {
    qint64 count = 0;
    for (const CartLine& l : lines) count += l.quantity;
    return count;
}

}  // namespace qv
