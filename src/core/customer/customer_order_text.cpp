/*
 * Words an order's progress for the customer and rebuilds a past order from the current menu. The
 * headline looks at the order's own status first and then at the set of its line statuses.
 * Reordering accepts a line whole or reports its name as unavailable, never dropping just some of
 * its options.
 */
#include "core/customer/customer_order_text.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace qv {

QString customerItemStatus(const QString& status) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("pendiente"), QStringLiteral("Recibido")},
        {QStringLiteral("enviado"), QStringLiteral("En cola de cocina")},
        {QStringLiteral("en_preparacion"), QStringLiteral("Preparándose")},
        {QStringLiteral("listo"), QStringLiteral("Listo")},
        {QStringLiteral("entregado"), QStringLiteral("Entregado")},
        {QStringLiteral("anulado"), QStringLiteral("Cancelado")},
    };
    // A status without a label is shown as it came.
    return labels.value(status, status);
}

QString customerOrderHeadline(const CustomerOrder& order) {
    if (order.status == QLatin1String("pagado")) return QStringLiteral("Pedido completado. ¡Gracias!");
    if (order.status == QLatin1String("anulado")) return QStringLiteral("El pedido fue cancelado.");
    // A set is enough, since only which statuses occur matters, not how many lines have each.
    QSet<QString> s;
    for (const CustomerOrderItem& i : order.items) s.insert(i.status);
    if (!s.isEmpty() && s == QSet<QString>{QStringLiteral("entregado")}) {
        return QStringLiteral("Todo entregado. ¡Buen provecho!");
    }
    const bool sent = s.contains(QStringLiteral("enviado"));
    const bool preparing = s.contains(QStringLiteral("en_preparacion"));
    const bool ready = s.contains(QStringLiteral("listo"));
    if (ready && !sent && !preparing) {
        if (order.channel == QLatin1String("llevar")) return QStringLiteral("Tu pedido está listo para recoger.");
        if (order.channel == QLatin1String("domicilio")) return QStringLiteral("Tu pedido está listo y saldrá a entrega.");
        return QStringLiteral("Tu pedido está listo; ya te lo llevan a la mesa.");
    }
    // Reached with ready set only if some line is still sent or preparing. Lines "listo" and
    // "enviado" together therefore skip this sentence and give the preparing one.
    if (!preparing && !ready) return QStringLiteral("La cocina ya recibió tu pedido.");
    return QStringLiteral("Tu pedido se está preparando.");
}

ReorderResult reorderLines(const CustomerMenu& menu, const CustomerOrder& order) {
    ReorderResult out;
    for (const CustomerOrderItem& item : order.items) {
        const db::Product* product = nullptr;
        if (item.productId) {
            for (const db::Product& p : menu.products) {
                if (p.id == *item.productId) {
                    product = &p;
                    break;
                }
            }
        }
        // Ids no longer on the menu add nothing here, which the size comparison below detects: ids
        // 4 and 9 with only 4 known give 1 against 2, so the line is refused.
        QList<db::Modifier> options;
        for (qint64 id : item.modifierIds) {
            for (const db::Modifier& o : menu.options) {
                if (o.id == id) {
                    options.append(o);
                    break;
                }
            }
        }
        bool ok = product && menu.isAvailable(product->id) && options.size() == item.modifierIds.size();
        if (ok) {
            // An option may still exist but no longer belong to a group of this dish, so each is
            // checked against the dish's current groups.
            QSet<qint64> allowed;
            for (const MenuOptionGroup& g : menu.groupsFor(product->id)) {
                for (const db::Modifier& o : g.options) allowed.insert(o.id);
            }
            ok = std::all_of(options.begin(), options.end(), [&](const db::Modifier& o) { return allowed.contains(o.id); });
        }
        if (!ok) {
            out.unavailable.append(item.name);
            continue;
        }
        CartLine line;
        // Taken from the menu, so the line carries today's product data and not the old order's.
        line.product = *product;
        // Rounded to a whole number and held within 1 to 50: 2.5 becomes 3, 0.4 becomes 1 and 80
        // becomes 50.
        line.quantity = std::clamp<qint64>(std::llround(item.quantity), 1, 50);
        line.options = options;
        line.note = item.notes;
        out.lines.append(line);
    }
    return out;
}

}  // namespace qv
