/*
 * Parses one chat message; the body is required, while a sender other than the exact string
 * "restaurante", or none, counts as the customer.
 */
#include "core/customer/chat_message.h"

#include "core/util/iso_time.h"

namespace qv {

ChatMessage ChatMessage::fromJson(const Json& j) {
    ChatMessage m;
    const auto from = j.find("from");
    m.fromRestaurant = from != j.end() && from->is_string() && from->get<std::string>() == "restaurante";
    m.body = json::requireString(j, "body");
    requireIsoTime(j, "at");
    return m;
}

}  // namespace qv
