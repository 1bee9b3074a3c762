#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qv {

// What the item options dialog gives back: the chosen option ids (group after group, each
// group's in the order chosen), a whole quantity from 1 to 99, and the kitchen note.
struct ItemOptions {
    QList<qint64> modifierIds;
    double quantity = 1.0;
    std::optional<QString> note;

    bool operator==(const ItemOptions&) const = default;
};

}  // namespace qv
