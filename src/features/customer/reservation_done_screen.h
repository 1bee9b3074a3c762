#pragma once

#include "core/customer/customer_reservation.h"
#include "ui/kit/page.h"

#include <QCoroTask>

#include <optional>

namespace qv {
class Container;
}
namespace qv::ui {
class Button;
}

namespace qv::customer {

// The reservation just made: its code, facts and status, and cancelling while it can be.
class ReservationDoneScreen : public ui::Page {
    Q_OBJECT
public:
    ReservationDoneScreen(Container& container, CustomerReservation reservation, QString phone,
                          std::optional<QString> occasion, QWidget* parent = nullptr);

    const CustomerReservation& reservation() const { return _reservation; }
    ui::Button* cancelButton() const { return _cancel; }
    QStringList texts() const;

    QCoro::Task<void> cancel();

private:
    void _show();

    Container& _container;
    CustomerReservation _reservation;
    QString _phone;
    std::optional<QString> _occasion;
    bool _cancelling = false;
    ui::Button* _cancel = nullptr;
};

// Asks before cancelling: true only for "Sí, cancelar".
QCoro::Task<bool> confirmCancelReservation(QWidget* screen, const CustomerReservation& reservation);

}  // namespace qv::customer
