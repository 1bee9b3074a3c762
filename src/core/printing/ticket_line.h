#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

// One line of a kitchen ticket.
struct TicketLine {
    double quantity = 1.0;
    QString name;
    QStringList modifiers;
    std::optional<QString> notes;
    std::optional<qint64> seat;

    bool operator==(const TicketLine&) const = default;
};

}  // namespace qv
