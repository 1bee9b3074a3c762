#pragma once

#include <QString>

namespace qv {

// One printed line read back from a ticket; big is double width and double height.
struct TicketText {
    QString text;
    QString alignment = QStringLiteral("left");  // "left", "center" or "right"
    bool bold = false;
    bool big = false;

    // "TicketText(text, alignment[, negrita][, grande])"
    QString toString() const;

    bool operator==(const TicketText&) const = default;
};

}  // namespace qv
