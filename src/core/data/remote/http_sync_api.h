#pragma once

#include "core/data/remote/sync_api.h"

#include <QByteArray>
#include <QPair>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace qv {

// SyncApi over HTTP(S) with JSON bodies. One request per call: no cache, no retries.
class HttpSyncApi : public SyncApi {
public:
    // Yields a stored text or nothing; consulted again for every request.
    using TextReader = std::function<QCoro::Task<std::optional<QString>>()>;

    struct Timeouts {
        // Until the request has been handed to the server.
        std::chrono::milliseconds connect{8000};
        // Longest silence while waiting for or reading the answer.
        std::chrono::milliseconds receive{20000};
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
    struct Outcome {
        bool answered = false;  // an HTTP answer arrived in full
        int status = 0;
        QByteArray body;
    };

    QCoro::Task<Outcome> _exchange(Request request);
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
    std::unique_ptr<QNetworkAccessManager> _network;
    std::optional<QString> _hubAddress;
};

}  // namespace qv
