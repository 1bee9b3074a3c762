#pragma once

#include "core/data/remote/customer_api.h"
#include "core/data/remote/http_exchange.h"
#include "core/util/json.h"

#include <QByteArray>
#include <QPair>

#include <chrono>
#include <functional>
#include <memory>

namespace qv {

// CustomerApi over HTTP(S) with JSON bodies under "<server>/api/v1/customer/". The server address
// and the customer's token are read again for every request; nothing is cached or retried.
class HttpCustomerApi : public CustomerApi {
public:
    using TextReader = std::function<QCoro::Task<std::optional<QString>>()>;

    // Limits of every request: 8 s to connect, 20 s of silence, one minute in all, 8 MB of answer.
    struct Timeouts : HttpLimits {
        Timeouts() = default;
        Timeouts(std::chrono::milliseconds connect, std::chrono::milliseconds receive) {
            this->connect = connect;
            this->receive = receive;
        }
    };

    HttpCustomerApi(TextReader readServerUrl, TextReader readToken);
    HttpCustomerApi(TextReader readServerUrl, TextReader readToken, Timeouts timeouts);
    ~HttpCustomerApi() override;

    QCoro::Task<CustomerMenu> menu(QString branchCode) override;
    QCoro::Task<CustomerTable> table(QString code) override;
    QCoro::Task<CustomerSignIn> login(QString login, QString password) override;
    QCoro::Task<CustomerRegistration> registerCustomer(QString name, QString phone,
                                                       std::optional<QString> email) override;
    QCoro::Task<CustomerSocialSignIn> socialLogin(QString provider, QString accessToken) override;
    QCoro::Task<QList<QString>> authProviders() override;
    QCoro::Task<CustomerProfile> me() override;
    QCoro::Task<CustomerProfile> updateProfile(QString phone) override;
    QCoro::Task<PasswordRecovery> forgotPassword(QString login) override;
    QCoro::Task<CustomerSignIn> resetPassword(QString code, QString login, QString password) override;
    QCoro::Task<QString> changePassword(std::optional<QString> currentPassword, QString password) override;
    QCoro::Task<CustomerOrder> placeOrder(OrderRequest request) override;
    QCoro::Task<QList<CustomerOrder>> orders() override;
    QCoro::Task<CustomerOrder> order(QString id) override;
    QCoro::Task<CouponCheck> checkCoupon(QString branchCode, QString code, qint64 subtotalCents,
                                         std::optional<QString> channel) override;
    QCoro::Task<GiftCardBalance> giftCard(QString code) override;
    QCoro::Task<ReservationAvailability> reservationAvailability(QString branchCode, QString date,
                                                                 int partySize) override;
    QCoro::Task<CustomerReservation> reserve(ReservationRequest request) override;
    QCoro::Task<QList<CustomerReservation>> reservations() override;
    QCoro::Task<CustomerReservation> cancelReservation(QString code, QString phone) override;
    QCoro::Task<QList<ChatMessage>> messages(QString branchCode) override;
    QCoro::Task<void> sendMessage(QString branchCode, QString body) override;

private:
    using Query = QList<QPair<QString, QString>>;
    struct Call {
        QByteArray method;
        QString path;  // under the prefix, already encoded
        Query query;
        std::optional<Json> body;
    };
    // The answer as a JSON object; an empty body is an empty object.
    QCoro::Task<Json> _call(Call call);

    TextReader _readServerUrl;
    TextReader _readToken;
    Timeouts _timeouts;
    HttpExchange _http;
    // Last: a call whose address or token arrives after the client went sends nothing.
    Lifetime _life;
};

}  // namespace qv
