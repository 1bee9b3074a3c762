/*
 * Tells whether a party is still waiting and converts an entry to and from a JSON object. Both
 * directions share the same keys, and fromJson refuses anything but an object before it reads a
 * field.
 */
#include "core/data/repositories/waitlist_entry.h"

#include "core/domain/payload_time.h"
#include "core/domain/status_words.h"
#include "core/util/iso_time.h"

namespace qv {

bool WaitlistEntry::isWaiting() const {
    return status == waitlistStatus::esperando || status == waitlistStatus::avisado;
}

Json WaitlistEntry::toJson() const {
    Json j = Json::object();
    j["id"] = toStd(id);
    j["name"] = toStd(name);
    // An absent phone is written as null, so the key is there either way.
    j["phone"] = phone ? Json(toStd(*phone)) : Json(nullptr);
    j["party_size"] = partySize;
    j["quoted_minutes"] = quotedMinutes;
    j["status"] = toStd(status);
    j["notes"] = notes ? Json(toStd(*notes)) : Json(nullptr);
    j["created_at"] = toStd(payloadTime(createdAt));
    return j;
}

WaitlistEntry WaitlistEntry::fromJson(const Json& j) {
    if (!j.is_object()) throw JsonTypeError("a waiting-list entry must be an object");
    WaitlistEntry e;
    e.id = json::requireString(j, "id");
    e.name = json::requireString(j, "name");
    e.phone = json::optString(j, "phone");
    e.partySize = json::requireInt(j, "party_size");
    // An entry without a quote reads as 15, and writing it back then stores 15.
    e.quotedMinutes = json::optInt(j, "quoted_minutes").value_or(15);
    e.status = json::requireString(j, "status");
    e.notes = json::optString(j, "notes");
    e.createdAt = requireIsoTime(j, "created_at");
    return e;
}

}  // namespace qv
