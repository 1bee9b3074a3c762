#pragma once

#include "core/data/remote/http_exchange.h"
#include "core/data/remote/sync_api.h"

#include <QByteArray>
#include <QPair>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace qv {

// SyncApi over HTTP(S) with JSON bodies. One request per call: no cache, no retries.
class HttpSyncApi : public SyncApi {
public:
    // Yields a stored text or nothing; consulted again for every request.
    using TextReader = std::function<QCoro::Task<std::optional<QString>>()>;

    // Limits of every request. A pull of a whole catalogue must fit under maxBody.
    struct Timeouts : HttpLimits {
        Timeouts() : HttpLimits{std::chrono::milliseconds(8000), std::chrono::milliseconds(20000),
                                std::chrono::milliseconds(120000), 32 * 1024 * 1024} {}
        Timeouts(std::chrono::milliseconds connect, std::chrono::milliseconds receive) : Timeouts() {
            this->connect = connect;
            this->receive = receive;
        }
    };

    HttpSyncApi(TextReader readServerUrl, TextReader readToken);
    HttpSyncApi(TextReader readServerUrl, TextReader readToken, Timeouts timeouts);
    ~HttpSyncApi() override;

    QCoro::Task<LoginResult> loginWithPin(QString serverUrl, QString branchCode, QString pin,
                                          QString terminalCode) override;
    QCoro::Task<QList<PushResult>> push(QList<Json> ops) override;
    QCoro::Task<Json> pull(std::optional<QString> cursor) override;
    QCoro::Task<Json> giftCard(QString code) override;
    QCoro::Task<Json> coupon(QString code) override;
    QCoro::Task<Json> customers(QString search) override;
    QCoro::Task<void> reportLocation(double latitude, double longitude) override;
    QCoro::Task<QString> authorizeChannel(QString socketId, QString channelName) override;
    QCoro::Task<QByteArray> download(QString url) override;

    std::optional<QString> hubAddress() const override { return _hubAddress; }
    void setHubAddress(std::optional<QString> address) override { _hubAddress = std::move(address); }

    // Blanks around the address and every trailing "/" removed.
    static QString cleanBaseUrl(const QString& address);

private:
    using Query = QList<QPair<QString, QString>>;

    struct Request {
        QByteArray method;
        QUrl url;
        std::optional<QByteArray> jsonBody;
        std::optional<QString> bearerToken;
    };

    QCoro::Task<HttpOutcome> _exchange(Request request);
    QCoro::Task<QByteArray> _send(Request request);
    struct Call {
        QByteArray method;
        QString path;  // already encoded
        Query query;
        std::optional<Json> body;
    };
    QCoro::Task<QByteArray> _authorized(Call call);
    static Json _decodeObject(const QByteArray& body);
    static QUrl _url(const QString& base, const QString& encodedPath, const Query& query);

    TextReader _readServerUrl;
    TextReader _readToken;
    Timeouts _timeouts;
    HttpExchange _http;
    std::optional<QString> _hubAddress;
    // Last: a call whose address or token arrives after the client went sends nothing.
    Lifetime _life;
};

}  // namespace qv
