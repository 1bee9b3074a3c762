/*
 * Turns a reservation's status word into the colours and icon of a pill, while the text shown is
 * the separate statusLabel.
 */
#include "features/customer/reservation_status_pill.h"

namespace qv::customer {
namespace {
struct Look {
    ColorRole background, foreground;
    const char* icon;
};
Look lookFor(const QString& status) {
    if (status == QLatin1String("confirmada") || status == QLatin1String("sentada") ||
        status == QLatin1String("completada")) {
        return {ColorRole::TertiaryContainer, ColorRole::OnTertiaryContainer, "check_circle"};
    }
    if (status == QLatin1String("pendiente")) {
        return {ColorRole::SecondaryContainer, ColorRole::OnSecondaryContainer, "hourglass_empty"};
    }
    // Every other word, an unknown one included, gets this neutral look. The comparisons are
    // case-sensitive, so "Confirmada" would land here too.
    return {ColorRole::SurfaceContainerHighest, ColorRole::OnSurfaceVariant, "block"};
}
}  // namespace

ReservationStatusPill::ReservationStatusPill(const CustomerReservation& reservation, QWidget* parent)
    : ui::Pill(reservation.statusLabel, lookFor(reservation.status).background, lookFor(reservation.status).foreground,
           QString::fromLatin1(lookFor(reservation.status).icon), parent) {}

}  // namespace qv::customer
