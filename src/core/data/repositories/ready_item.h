#pragma once

#include <QString>

namespace qv {

// A line the kitchen finished, waiting for its waiter to serve it.
struct ReadyItem {
    QString itemId;
    QString orderId;
    QString destination;
    QString label;  // "2 × Pupusa"

    friend bool operator==(const ReadyItem&, const ReadyItem&) = default;
};

}  // namespace qv
