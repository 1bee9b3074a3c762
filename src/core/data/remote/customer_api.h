/*
 * Sets out, as an abstract class, what can be asked of the restaurant's server for a customer:
 * menu and tables, sign-in and account, orders, coupons, gift cards, reservations and chat. Calls
 * return tasks and take their arguments by value, because a reference could dangle once a
 * coroutine is suspended. Signing in hands a token back, but no call takes one for later requests,
 * so the caller must store it where the implementation reads it.
 */
#pragma once

#include "core/customer/chat_message.h"
#include "core/customer/coupon_check.h"
#include "core/customer/customer_menu.h"
#include "core/customer/customer_order.h"
#include "core/customer/customer_profile.h"
#include "core/customer/customer_reservation.h"
#include "core/customer/gift_card_balance.h"
#include "core/customer/order_request.h"
#include "core/customer/password_recovery.h"
#include "core/customer/reservation_availability.h"
#include "core/customer/reservation_request.h"
#include "core/data/remote/customer_sign_in.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace qv {

// The restaurant server's customer API. Every failure of the exchange is an ApiException with a
// Spanish message; an answer that does not read as the model is a JsonTypeError.
class CustomerApi {
public:
    virtual ~CustomerApi() = default;

    virtual QCoro::Task<CustomerMenu> menu(QString branchCode) = 0;
    virtual QCoro::Task<CustomerTable> table(QString code) = 0;
    virtual QCoro::Task<CustomerSignIn> login(QString login, QString password) = 0;
    // Takes no password: the one for the new account comes back in the answer.
    virtual QCoro::Task<CustomerRegistration> registerCustomer(QString name, QString phone,
                                                               std::optional<QString> email) = 0;
    virtual QCoro::Task<CustomerSocialSignIn> socialLogin(QString provider, QString accessToken) = 0;
    virtual QCoro::Task<QList<QString>> authProviders() = 0;
    virtual QCoro::Task<CustomerProfile> me() = 0;
    virtual QCoro::Task<CustomerProfile> updateProfile(QString phone) = 0;
    virtual QCoro::Task<PasswordRecovery> forgotPassword(QString login) = 0;
    // Ends in a sign-in with its own token, so no login call is needed afterwards.
    virtual QCoro::Task<CustomerSignIn> resetPassword(QString code, QString login, QString password) = 0;
    // Gives back a sentence to show, not a new sign-in.
    virtual QCoro::Task<QString> changePassword(std::optional<QString> currentPassword, QString password) = 0;
    virtual QCoro::Task<CustomerOrder> placeOrder(OrderRequest request) = 0;
    virtual QCoro::Task<QList<CustomerOrder>> orders() = 0;
    virtual QCoro::Task<CustomerOrder> order(QString id) = 0;
    // subtotalCents is in hundredths, so 12550 means 125.50.
    virtual QCoro::Task<CouponCheck> checkCoupon(QString branchCode, QString code, qint64 subtotalCents,
                                                 std::optional<QString> channel) = 0;
    virtual QCoro::Task<GiftCardBalance> giftCard(QString code) = 0;
    virtual QCoro::Task<ReservationAvailability> reservationAvailability(QString branchCode, QString date,
                                                                         int partySize) = 0;
    virtual QCoro::Task<CustomerReservation> reserve(ReservationRequest request) = 0;
    virtual QCoro::Task<QList<CustomerReservation>> reservations() = 0;
    virtual QCoro::Task<CustomerReservation> cancelReservation(QString code, QString phone) = 0;
    virtual QCoro::Task<QList<ChatMessage>> messages(QString branchCode) = 0;
    // Completes without a value; a refusal still arrives as an exception.
    virtual QCoro::Task<void> sendMessage(QString branchCode, QString body) = 0;
};

}  // namespace qv
