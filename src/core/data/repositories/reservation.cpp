/*
 * Converts reservations to and from JSON and tells which statuses count as active. Both directions
 * use the same keys, so a key renamed in one must be renamed in the other.
 */
#include "core/data/repositories/reservation.h"

#include "core/domain/payload_time.h"
#include "core/domain/status_words.h"
#include "core/util/iso_time.h"

namespace qv {

namespace {
// An absent text becomes null, so its key is still written.
Json textOrNull(const std::optional<QString>& v) { return v ? Json(toStd(*v)) : Json(nullptr); }
}  // namespace

// Exact comparison: any status outside these three, even one differing only in case, is not
// active.
bool Reservation::isActive() const {
    return status == reservationStatus::pendiente || status == reservationStatus::confirmada ||
           status == reservationStatus::sentada;
}

Json Reservation::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["code"] = toStd(code);
    j["name"] = toStd(name);
    j["phone"] = textOrNull(phone);
    j["party_size"] = partySize;
    j["starts_at"] = toStd(payloadTime(startsAt));
    j["status"] = toStd(status);
    // Both branches are wrapped in Json because an integer and nullptr have no common type.
    j["table_id"] = tableId ? Json(*tableId) : Json(nullptr);
    j["table_name"] = textOrNull(tableName);
    j["notes"] = textOrNull(notes);
    j["occasion"] = textOrNull(occasion);
    return j;
}

Reservation Reservation::fromJson(const Json& j) {
    // Checked before any key is read, so an array or a text is refused as a whole.
    if (!j.is_object()) throw JsonTypeError("a reservation must be an object");
    Reservation r;
    r.id = json::requireInt(j, "id");
    r.code = json::requireString(j, "code");
    r.name = json::requireString(j, "name");
    r.phone = json::optString(j, "phone");
    r.partySize = json::requireInt(j, "party_size");
    r.startsAt = requireIsoTime(j, "starts_at");
    r.status = json::requireString(j, "status");
    r.tableId = json::optInt(j, "table_id");
    r.tableName = json::optString(j, "table_name");
    r.notes = json::optString(j, "notes");
    r.occasion = json::optString(j, "occasion");
    return r;
}

}  // namespace qv
