/*
 * Writes a reservation as JSON: email, occasion and notes appear only when set, the other keys
 * always, and the source is fixed to "app".
 */
#include "core/customer/reservation_request.h"

namespace qv {

Json ReservationRequest::toJson() const {
    Json j = Json::object();
    j["branch"] = toStd(branchCode);
    j["name"] = toStd(name);
    j["phone"] = toStd(phone);
    if (email) j["email"] = toStd(*email);
    j["party_size"] = partySize;
    j["date"] = toStd(date);
    j["time"] = toStd(time);
    if (occasion) j["occasion"] = toStd(*occasion);
    if (notes) j["notes"] = toStd(*notes);
    j["source"] = "app";
    return j;
}

}  // namespace qv
