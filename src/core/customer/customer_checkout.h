#pragma once

#include "core/customer/cart_line.h"
#include "core/customer/coupon_check.h"
#include "core/customer/customer_config.h"
#include "core/customer/customer_menu.h"
#include "core/customer/customer_profile.h"
#include "core/customer/order_request.h"
#include "core/location/geo_point.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace qv {

// The checkout's rules as plain values: which channels the branch offers, the totals with the
// zone fee and the coupon, the zone minimum, scheduling, and the order request it sends. The
// screen fills the inputs and reads the results; nothing here talks to the server.
class CustomerCheckout {
public:
    explicit CustomerCheckout(CustomerConfig config) : _config(std::move(config)) {}

    // Inputs.
    std::optional<CustomerMenu> menu;
    QList<CartLine> cart;
    std::optional<CustomerProfile> customer;
    std::optional<QString> chosenChannel;
    std::optional<qint64> chosenZone;
    std::optional<GeoPoint> position;
    std::optional<CouponCheck> coupon;
    bool wantsScheduling = false;
    bool tomorrow = false;
    std::optional<QDateTime> scheduledFor;
    QString note;
    QString address;
    QString reference;

    const CustomerConfig& config() const { return _config; }
    bool tableMode() const { return _config.tableMode(); }
    // "llevar" then "domicilio", as the branch offers them; none while online ordering is off.
    QList<QString> channels() const;
    std::optional<QString> channel() const;
    // "mesa" in table mode, else the channel.
    std::optional<QString> orderChannel() const;
    bool closed() const;
    bool scheduling() const;
    std::optional<DeliveryZoneInfo> zone() const;

    qint64 subtotal() const { return cartTotal(cart); }
    qint64 fee() const;
    qint64 discount() const;
    qint64 total() const { return subtotal() + fee() - discount(); }
    bool belowMinimum() const;
    bool needsSignIn() const;
    bool needsPhone() const;

    // What stops the order before it is sent ("Elige tu zona de entrega.", ...); an empty text
    // when no channel is offered (nothing to say, nothing sent); nothing when it can go.
    std::optional<QString> refusal() const;
    // The order to send; call only when there is no refusal.
    OrderRequest request() const;

    // The times offered for a scheduled order: from now + 30 min (07:00 for tomorrow) rounded up
    // to the quarter hour, every 15 minutes until 23:30 of that day.
    static QList<QDateTime> scheduleSlots(const QDateTime& now, bool tomorrow);
    // The coupon code as the server expects it: trimmed, upper case.
    static QString couponCode(const QString& typed) { return typed.trimmed().toUpper(); }

private:
    CustomerConfig _config;
};

}  // namespace qv
