#pragma once

#include "core/util/json.h"

#include <QString>

namespace qv {

// One message of the chat between the customer and the restaurant.
struct ChatMessage {
    bool fromRestaurant = false;
    QString body;

    static ChatMessage fromJson(const Json& j);
};

}  // namespace qv
