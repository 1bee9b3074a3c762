/*
 * Works out what the customer sees of an order: orderProgress builds the step list for the
 * channel, then picks the current step from the item, delivery and order statuses, each later
 * check overriding the earlier ones. The indexes are positions in that list, so the order of the
 * append calls and the numbers further down must change together. customerDeliveryLabel is
 * independent and words the delivery's own status.
 */
#include "core/customer/order_progress.h"

#include <QSet>

#include <algorithm>

namespace qv {

OrderProgress orderProgress(const CustomerOrder& order) {
    const QString& c = order.channel;
    const bool delivery = c == QLatin1String("domicilio");
    const bool pickup = c == QLatin1String("llevar");
    OrderProgress out;
    out.steps.append({QStringLiteral("Recibido"), QStringLiteral("receipt"), QStringLiteral("El restaurante recibió tu pedido.")});
    out.steps.append({QStringLiteral("En cocina"), QStringLiteral("soup_kitchen"), QStringLiteral("Lo están preparando.")});
    out.steps.append({pickup ? QStringLiteral("Listo para recoger") : QStringLiteral("Listo"), QStringLiteral("room_service"),
                      pickup     ? QStringLiteral("Pasa por él al mostrador.")
                      : delivery ? QStringLiteral("Sale en cuanto llegue el repartidor.")
                                 : QStringLiteral("Ya te lo llevan a la mesa.")});
    // Delivery orders get five steps and the others four, so the last index is 4 or 3.
    if (delivery) {
        out.steps.append({QStringLiteral("En camino"), QStringLiteral("delivery_dining"),
                          QStringLiteral("El repartidor va hacia tu dirección.")});
    }
    out.steps.append({QStringLiteral("Entregado"), QStringLiteral("check_circle"),
                      delivery || pickup ? QStringLiteral("¡Buen provecho!") : QStringLiteral("Todo servido. ¡Buen provecho!")});

    // Distinct statuses of the items still standing; cancelled ones are left out so that they
    // can't hold the order back.
    QSet<QString> s;
    for (const CustomerOrderItem& item : order.items) {
        if (item.status != QLatin1String("anulado")) s.insert(item.status);
    }
    // True when every remaining status is among the words. An empty set gives false, otherwise an
    // order without live items would count as ready.
    auto all = [&](std::initializer_list<const char*> words) {
        return !s.isEmpty() && std::all_of(s.begin(), s.end(), [&](const QString& w) {
            return std::any_of(words.begin(), words.end(), [&](const char* x) { return w == QLatin1String(x); });
        });
    };
    int index = 0;
    // With items "listo" and "entregado" the index is 2; with "listo" and "en_preparacion" it is
    // 1, since one dish is still being made.
    if (all({"listo", "entregado"})) {
        index = 2;
    } else if (s.contains(QStringLiteral("en_preparacion")) || s.contains(QStringLiteral("listo")) ||
               s.contains(QStringLiteral("entregado"))) {
        index = 1;
    }
    const std::optional<QString> deliveryStatus = order.delivery ? std::optional<QString>(order.delivery->status) : std::nullopt;
    // Index 3 is "En camino" only in the delivery list; elsewhere it is the final step, hence the
    // channel check.
    if (delivery && deliveryStatus == QStringLiteral("en_camino")) index = 3;
    // For a delivery, items that are all "entregado" aren't enough: it stays at 2 until the
    // delivery or the order itself says more.
    if (deliveryStatus == QStringLiteral("entregado") || (!delivery && all({"entregado"})) ||
        order.status == QLatin1String("pagado") || order.status == QLatin1String("entregado")) {
        index = static_cast<int>(out.steps.size()) - 1;
    }
    out.current = index;
    // Kept apart from the index, so a cancelled order still shows the step it had reached.
    out.cancelled = order.status == QLatin1String("anulado");
    return out;
}

// An unnamed driver gives "El repartidor va en camino"; a status outside the four listed gets the
// closing text.
QString customerDeliveryLabel(const CustomerDelivery& delivery) {
    const QString driver = delivery.driverName.value_or(QStringLiteral("El repartidor"));
    if (delivery.status == QLatin1String("asignado")) return QStringLiteral("%1 llevará tu pedido").arg(driver);
    if (delivery.status == QLatin1String("en_camino")) return QStringLiteral("%1 va en camino").arg(driver);
    if (delivery.status == QLatin1String("entregado")) return QStringLiteral("Pedido entregado");
    if (delivery.status == QLatin1String("fallido")) return QStringLiteral("No pudimos entregarlo. Escríbenos por el chat.");
    return QStringLiteral("Saldrá en cuanto esté listo");
}

}  // namespace qv
