/*
 * Edits a copy of the cart and publishes it through setState; changing the copy alone has no
 * effect.
 */
#include "core/customer/cart_notifier.h"

namespace qv {

void CartNotifier::add(const CartLine& line) {
    auto lines = state();
    lines.append(line);
    setState(std::move(lines));
}

void CartNotifier::addAll(const QList<CartLine>& added) {
    auto lines = state();
    lines.append(added);
    setState(std::move(lines));
}

void CartNotifier::removeAt(int index) {
    auto lines = state();
    // A stale index leaves the state untouched.
    if (index < 0 || index >= lines.size()) return;
    lines.removeAt(index);
    setState(std::move(lines));
}

}  // namespace qv
