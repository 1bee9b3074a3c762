/*
 * Converts the realtime settings to and from JSON under the same three keys, so fromJson can read
 * back what toJson wrote.
 */
#include "core/data/remote/realtime_settings.h"

namespace qv {

RealtimeSettings RealtimeSettings::fromJson(const Json& j) {
    RealtimeSettings s;
    s.key = json::requireString(j, "key");
    s.port = json::requireInt(j, "port");
    s.scheme = json::requireString(j, "scheme");
    return s;
}

Json RealtimeSettings::toJson() const {
    Json j = Json::object();
    j["key"] = toStd(key);
    j["port"] = port;
    j["scheme"] = toStd(scheme);
    return j;
}

}  // namespace qv
