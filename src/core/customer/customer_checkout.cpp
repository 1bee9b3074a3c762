/*
 * Derives the checkout's results anew on each call from the public inputs, so nothing is cached
 * and inputs may be set in any order. The effective channel is decided first, and the fee, the
 * zone minimum, the refusal and the request follow from it. Table mode overrides that choice and
 * drops the fee, sign-in, phone and scheduling. Callers run refusal() before request(), which
 * copies the inputs without checking them again.
 */
#include "core/customer/customer_checkout.h"

#include <algorithm>

namespace qv {

QList<QString> CustomerCheckout::channels() const {
    if (menu && !menu->online) return {};
    QList<QString> out;
    // Offers count as on while the menu is not loaded.
    if (!menu || menu->profile.pickup) out << QStringLiteral("llevar");
    if (!menu || menu->profile.delivery) out << QStringLiteral("domicilio");
    return out;
}

std::optional<QString> CustomerCheckout::channel() const {
    const QList<QString> offered = channels();
    // A choice the menu does not offer is ignored rather than cleared, so it counts again if the
    // channel returns.
    if (chosenChannel && offered.contains(*chosenChannel)) return chosenChannel;
    if (!offered.isEmpty()) return offered.first();
    return std::nullopt;
}

std::optional<QString> CustomerCheckout::orderChannel() const {
    if (tableMode()) return QStringLiteral("mesa");
    return channel();
}

bool CustomerCheckout::closed() const { return !tableMode() && menu && !menu->openNow; }

// A closed branch forces a scheduled time even when the customer did not ask for one.
bool CustomerCheckout::scheduling() const { return !tableMode() && (wantsScheduling || closed()); }

std::optional<DeliveryZoneInfo> CustomerCheckout::zone() const {
    if (!menu || !chosenZone) return std::nullopt;
    for (const DeliveryZoneInfo& z : menu->deliveryZones) {
        if (z.id == *chosenZone) return z;
    }
    return std::nullopt;
}

qint64 CustomerCheckout::fee() const {
    const auto z = zone();
    if (tableMode() || channel() != QStringLiteral("domicilio") || !z) return 0;
    return z->feeCents;
}

qint64 CustomerCheckout::discount() const {
    if (!coupon) return 0;
    // Capped at the price of the dishes, so the zone fee is still charged: subtotal 5000, fee 2000
    // and a 6000 coupon total 2000.
    return std::clamp<qint64>(coupon->discountCents, 0, subtotal());
}

// Not consulted by refusal(), so the caller has to ask separately.
bool CustomerCheckout::belowMinimum() const {
    const auto z = zone();
    return !tableMode() && channel() == QStringLiteral("domicilio") && z && subtotal() < z->minOrderCents;
}

bool CustomerCheckout::needsSignIn() const { return !tableMode() && !customer; }

bool CustomerCheckout::needsPhone() const { return !tableMode() && customer && customer->needsPhone(); }

std::optional<QString> CustomerCheckout::refusal() const {
    const auto channelWord = orderChannel();
    if (!channelWord) return QString();
    if (*channelWord == QLatin1String("domicilio")) {
        if (!chosenZone) return QStringLiteral("Elige tu zona de entrega.");
        if (address.trimmed().isEmpty()) return QStringLiteral("Escribe la dirección de entrega.");
    }
    if (scheduling() && !scheduledFor) return QStringLiteral("Elige a qué hora quieres tu pedido.");
    return std::nullopt;
}

OrderRequest CustomerCheckout::request() const {
    const QString channelWord = orderChannel().value_or(QString());
    const bool delivery = channelWord == QLatin1String("domicilio");
    OrderRequest r;
    r.branchCode = _config.branchCode;
    r.channel = channelWord;
    r.tableToken = tableMode() ? _config.tableToken : std::nullopt;
    if (!note.trimmed().isEmpty()) r.notes = note.trimmed();
    if (delivery) {
        r.address = address.trimmed();
        if (!reference.trimmed().isEmpty()) r.addressReference = reference.trimmed();
        r.deliveryZoneId = chosenZone;
        if (position) {
            r.latitude = position->latitude;
            r.longitude = position->longitude;
        }
    }
    if (coupon && coupon->code) r.couponCode = coupon->code;
    // A time picked earlier stays out of the order once scheduling is off.
    if (scheduling()) r.scheduledFor = scheduledFor;
    for (const CartLine& line : cart) {
        // Prices and totals are not copied into the request.
        OrderRequestLine item;
        item.productId = line.product.id;
        item.quantity = line.quantity;
        for (const db::Modifier& o : line.options) item.modifierIds.append(o.id);
        item.notes = line.note;
        r.items.append(item);
    }
    return r;
}

QList<QDateTime> CustomerCheckout::scheduleSlots(const QDateTime& now, bool tomorrow) {
    const QDate day = now.date().addDays(tomorrow ? 1 : 0);
    QDateTime start = tomorrow ? QDateTime(day, QTime(7, 0)) : now.addSecs(30 * 60);
    // Up to the next quarter hour; seconds and below dropped.
    const QTime t = start.time();
    const int minutes = t.minute();
    // Minute 31 gives 45; minute 50 gives 60, which addSecs below carries into the next hour.
    const int rounded = (minutes % 15 == 0) ? minutes : (minutes / 15 + 1) * 15;
    start = QDateTime(start.date(), QTime(t.hour(), 0)).addSecs(rounded * 60);
    const QDateTime end(day, QTime(23, 30));
    QList<QDateTime> times;
    // Late in the evening the list is empty: at 23:10 the first time would be 23:45, already past
    // the end.
    for (QDateTime at = start; at <= end; at = at.addSecs(15 * 60)) times.append(at);
    return times;
}

}  // namespace qv
