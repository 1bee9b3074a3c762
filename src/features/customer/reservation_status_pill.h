#pragma once

#include "core/customer/customer_reservation.h"
#include "ui/kit/pill.h"

namespace qv::customer {

// The reservation's status label, coloured by its status word.
class ReservationStatusPill : public ui::Pill {
    Q_OBJECT
public:
    explicit ReservationStatusPill(const CustomerReservation& reservation, QWidget* parent = nullptr);
};

}  // namespace qv::customer
