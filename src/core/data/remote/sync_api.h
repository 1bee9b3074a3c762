#pragma once

#include "core/data/remote/login_result.h"
#include "core/data/remote/push_result.h"
#include "core/util/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace qv {

// The staff terminal's link to the restaurant's server. Every failure of the sign-in or of an
// authorised call is an ApiException; only `download` leaves its errors as they come.
class SyncApi {
public:
    virtual ~SyncApi() = default;

    virtual QCoro::Task<LoginResult> loginWithPin(QString serverUrl, QString branchCode, QString pin,
                                                  QString terminalCode) = 0;
    // Sends the outbox elements unchanged; one result per operation the server answered.
    virtual QCoro::Task<QList<PushResult>> push(QList<Json> ops) = 0;
    // The server's view since `cursor`, as it came.
    virtual QCoro::Task<Json> pull(std::optional<QString> cursor) = 0;
    virtual QCoro::Task<Json> giftCard(QString code) = 0;
    virtual QCoro::Task<Json> coupon(QString code) = 0;
    virtual QCoro::Task<Json> customers(QString search) = 0;
    virtual QCoro::Task<void> reportLocation(double latitude, double longitude) = 0;
    // The signature under "auth" for a private realtime channel.
    virtual QCoro::Task<QString> authorizeChannel(QString socketId, QString channelName) = 0;
    // A plain GET of an absolute address the server named; no token, no error mapping.
    virtual QCoro::Task<QByteArray> download(QString url) = 0;

    // The LAN hub address this terminal serves, sent with every pull; nothing while it serves none.
    virtual std::optional<QString> hubAddress() const = 0;
    virtual void setHubAddress(std::optional<QString> address) = 0;
};

}  // namespace qv
