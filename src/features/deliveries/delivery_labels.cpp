/*
 * Turns status words and timestamps into the Spanish labels and pill colours used for deliveries.
 * The functions keep no state and depend on their arguments alone, apart from the current time
 * used as a default.
 */
#include "features/deliveries/delivery_labels.h"

#include "core/domain/status_words.h"

namespace qv {

QString DeliveryLabels::status(const QString& status) {
    if (status == deliveryStatus::pendiente) return QStringLiteral("Sin asignar");
    if (status == deliveryStatus::asignado) return QStringLiteral("Asignado");
    if (status == deliveryStatus::enCamino) return QStringLiteral("En camino");
    if (status == deliveryStatus::entregado) return QStringLiteral("Entregado");
    if (status == deliveryStatus::fallido) return QStringLiteral("No entregado");
    return status;
}

std::pair<ColorRole, ColorRole> DeliveryLabels::statusColors(const QString& status) {
    if (status == deliveryStatus::pendiente) return {ColorRole::ErrorContainer, ColorRole::OnErrorContainer};
    if (status == deliveryStatus::asignado) return {ColorRole::SecondaryContainer, ColorRole::OnSecondaryContainer};
    if (status == deliveryStatus::enCamino) return {ColorRole::Primary, ColorRole::OnPrimary};
    if (status == deliveryStatus::fallido) return {ColorRole::SurfaceContainerHighest, ColorRole::Error};
    // Delivered and unknown statuses share these neutral colours.
    return {ColorRole::SurfaceContainerHighest, ColorRole::OnSurfaceVariant};
}

QString DeliveryLabels::ago(const QDateTime& time, const QDateTime& now) {
    // A time in the future gives a negative count and falls under the first case. The divisions
    // drop the remainder: 3599 seconds read as 59 min, 7199 as 1 h, and two days as 48 h.
    const qint64 seconds = time.secsTo(now);
    if (seconds < 60) return QStringLiteral("hace un momento");
    if (seconds < 3600) return QStringLiteral("hace %1 min").arg(seconds / 60);
    return QStringLiteral("hace %1 h").arg(seconds / 3600);
}

}  // namespace qv
