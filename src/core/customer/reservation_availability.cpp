/*
 * Reads a branch's reservation answer from JSON, with a party limit of 0 as fallback and
 * reservations not accepted by default.
 */
#include "core/customer/reservation_availability.h"

#include "core/customer/customer_json.h"

namespace qv {

ReservationAvailability ReservationAvailability::fromJson(const Json& j) {
    ReservationAvailability a;
    a.timeSlots = customer_json::textList(j, "slots");
    a.maxParty = customer_json::intOr(j, "max_party", 0);
    a.acceptsReservations = customer_json::strictTrue(j, "accepts_reservations");
    return a;
}

}  // namespace qv
