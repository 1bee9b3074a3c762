#pragma once

#include "ui/theme/color_scheme.h"

#include <QDateTime>
#include <QString>

namespace qv {

// How the deliveries board and the delivery map name a delivery's status and a position's age.
class DeliveryLabels {
public:
    // "Sin asignar", "Asignado", ...; the raw word for a status outside the table.
    static QString status(const QString& status);
    // Pill background and text colours, by meaning.
    static std::pair<ColorRole, ColorRole> statusColors(const QString& status);
    // "hace un momento" (under a minute, or in the future), "hace 5 min", "hace 2 h".
    static QString ago(const QDateTime& time, const QDateTime& now = QDateTime::currentDateTime());
};

// The age label shared by the board and the map.
inline QString agoLabel(const QDateTime& time, const QDateTime& now = QDateTime::currentDateTime()) {
    return DeliveryLabels::ago(time, now);
}

}  // namespace qv
