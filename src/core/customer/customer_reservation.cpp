/*
 * Reads a reservation and decides from its raw status, not its label, whether it can be cancelled.
 */
#include "core/customer/customer_reservation.h"

#include "core/customer/customer_json.h"

namespace qv {

CustomerReservation CustomerReservation::fromJson(const Json& j) {
    CustomerReservation r;
    r.code = json::requireString(j, "code");
    r.status = json::requireString(j, "status");
    // Without a label the raw status is shown.
    r.statusLabel = json::optString(j, "status_label").value_or(r.status);
    r.name = json::optString(j, "name");
    // Any number is accepted and its fraction cut off, so 4.0 gives 4.
    r.partySize = static_cast<int>(json::requireNumber(j, "party_size"));
    r.date = customer_json::requireDate(j, "date");
    r.time = json::requireString(j, "time");
    r.table = json::optString(j, "table");
    // Neither this value nor the notes are kept.
    json::optString(j, "branch");
    json::optString(j, "notes");
    return r;
}

bool CustomerReservation::cancellable() const {
    return status == QLatin1String("pendiente") || status == QLatin1String("confirmada");
}

}  // namespace qv
