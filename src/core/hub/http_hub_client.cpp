#include "core/hub/http_hub_client.h"

#include "core/hub/hub_exception.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace qv {

namespace {

struct Answer {
    int status = 0;
    QByteArray body;
};

QUrl opsUrl(const QString& address, std::optional<qint64> since) {
    QUrl url(QStringLiteral("http://") + address.trimmed() + QStringLiteral("/hub/ops"));
    if (since) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("since"), QString::number(*since));
        url.setQuery(q);
    }
    return url;
}

QCoro::Task<Answer> call(HttpHubClient::Timeouts timeouts, QByteArray method, QUrl url, QString key,
                         std::optional<QByteArray> body) {
    if (key.isEmpty()) throw HubException::notConfigured();
    if (!url.isValid() || url.host().isEmpty()) throw HubException::unreachable();
    QNetworkAccessManager network;
    QNetworkRequest req(url);
    req.setRawHeader("X-Hub-Key", key.toUtf8());
    req.setRawHeader("Accept", "application/json");
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setTransferTimeout(static_cast<int>(timeouts.receive.count()));
    QNetworkReply* reply = nullptr;
    if (body) {
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        reply = network.sendCustomRequest(req, method, *body);
    } else {
        reply = network.sendCustomRequest(req, method);
    }
    std::unique_ptr<QNetworkReply> owned(reply);
    auto* connectTimer = new QTimer(reply);
    connectTimer->setSingleShot(true);
    connectTimer->setInterval(timeouts.connect);
    QObject::connect(reply, &QNetworkReply::requestSent, connectTimer, &QTimer::stop);
    QObject::connect(connectTimer, &QTimer::timeout, reply, [reply] { reply->abort(); });
    if (!reply->isFinished()) {
        connectTimer->start();
        co_await reply;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) throw HubException::unreachable();
    Answer a{status.toInt(), reply->readAll()};
    if (a.status == 403) throw HubException::keyRefused();
    if (a.status < 200 || a.status > 299) throw HubException::unreachable();
    co_return a;
}

}  // namespace

HttpHubClient::HttpHubClient() : HttpHubClient(Timeouts{}) {}
HttpHubClient::HttpHubClient(Timeouts timeouts) : _timeouts(timeouts) {}
HttpHubClient::~HttpHubClient() = default;

QCoro::Task<QList<Json>> HttpHubClient::fetch(QString address, QString key, qint64 since) {
    const Answer a = co_await call(_timeouts, "GET", opsUrl(address, since), key, std::nullopt);
    Json page;
    try {
        page = parseJson(a.body);
    } catch (const JsonTypeError&) {
        throw HubException::badAnswer();
    }
    if (!page.is_object()) throw HubException::badAnswer();
    QList<Json> ops;
    const auto it = page.find("ops");
    if (it == page.end() || it->is_null()) co_return ops;
    if (!it->is_array()) throw HubException::badAnswer();
    // Checked whole before anything is applied: a page of another shape changes nothing.
    for (const Json& op : *it) {
        if (!op.is_object() || !op.contains("seq") || !op.at("seq").is_number_integer()) throw HubException::badAnswer();
        ops.push_back(op);
    }
    co_return ops;
}

QCoro::Task<void> HttpHubClient::send(QString address, QString key, QList<RelayedOp> ops) {
    Json body = Json::object();
    body["ops"] = Json::array();
    for (const RelayedOp& op : ops) body["ops"].push_back(op.toJson());
    co_await call(_timeouts, "POST", opsUrl(address, std::nullopt), key, dumpJson(body).toUtf8());
}

}  // namespace qv
