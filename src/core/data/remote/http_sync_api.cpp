#include "core/data/remote/http_sync_api.h"

#include "core/data/remote/api_exception.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qv {
namespace {

QString encodeComponent(const QString& value) {
    // Everything but the unreserved characters is escaped, so "+", "/" and blanks arrive as sent.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// A request body that Qt may read again only until the request has gone out. Qt sends a request
// a second time by itself when the connection drops before the answer; to do so it must rewind
// the body, and a body that refuses turns that second request into a failure of the first
// (QNetworkReply::ContentReSendError), so nothing reaches the server twice. Before the request
// has gone out (a pooled connection that was closing) rewinding is allowed.
class OneShotBody : public QIODevice {
public:
    OneShotBody(QByteArray data, QObject* parent) : QIODevice(parent), _data(std::move(data)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    void markSent() { _sent = true; }

    bool isSequential() const override { return false; }
    qint64 size() const override { return _data.size(); }
    bool seek(qint64 pos) override {
        if (pos < 0 || pos > _data.size()) return false;
        _offset = pos;
        return QIODevice::seek(pos);
    }
    bool reset() override { return !_sent && seek(0); }

protected:
    qint64 readData(char* out, qint64 max) override {
        const qint64 n = std::min<qint64>(max, _data.size() - _offset);
        if (n <= 0) return _offset >= _data.size() ? -1 : 0;
        std::memcpy(out, _data.constData() + _offset, static_cast<size_t>(n));
        _offset += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray _data;
    qint64 _offset = 0;
    bool _sent = false;
};

QString genericErrorMessage(int status) {
    return QStringLiteral("El servidor respondió con un error (%1).").arg(status);
}

QString errorAnswerMessage(const QByteArray& body, int status) {
    try {
        Json j = Json::parse(body.constData(), body.constData() + body.size());
        if (j.is_object()) {
            auto it = j.find("message");
            if (it != j.end() && it->is_string()) return fromStd(it->get<std::string>());
        }
    } catch (const Json::exception&) {
    }
    return genericErrorMessage(status);
}

}  // namespace

HttpSyncApi::HttpSyncApi(TextReader readServerUrl, TextReader readToken)
    : HttpSyncApi(std::move(readServerUrl), std::move(readToken), Timeouts{}) {}

HttpSyncApi::HttpSyncApi(TextReader readServerUrl, TextReader readToken, Timeouts timeouts)
    : _readServerUrl(std::move(readServerUrl)), _readToken(std::move(readToken)), _timeouts(timeouts),
      _network(std::make_unique<QNetworkAccessManager>()) {}

HttpSyncApi::~HttpSyncApi() = default;

QString HttpSyncApi::cleanBaseUrl(const QString& address) {
    QString s = address.trimmed();
    while (s.endsWith(QLatin1Char('/'))) s.chop(1);
    return s;
}

QUrl HttpSyncApi::_url(const QString& base, const QString& encodedPath, const Query& query) {
    QString text = base + encodedPath;
    if (!query.isEmpty()) {
        QStringList parts;
        for (const auto& [key, value] : query) parts << encodeComponent(key) + QLatin1Char('=') + encodeComponent(value);
        text += QLatin1Char('?') + parts.join(QLatin1Char('&'));
    }
    return QUrl(text);
}

QCoro::Task<HttpSyncApi::Outcome> HttpSyncApi::_exchange(Request request) {
    QNetworkRequest req(request.url);
    req.setRawHeader("Accept", "application/json");
    req.setTransferTimeout(static_cast<int>(_timeouts.receive.count()));
    if (request.bearerToken) req.setRawHeader("Authorization", "Bearer " + request.bearerToken->toUtf8());

    QNetworkReply* reply = nullptr;
    if (request.jsonBody) {
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        req.setHeader(QNetworkRequest::ContentLengthHeader, request.jsonBody->size());
        auto* body = new OneShotBody(*request.jsonBody, nullptr);
        reply = _network->sendCustomRequest(req, request.method, body);
        body->setParent(reply);
        QObject::connect(reply, &QNetworkReply::requestSent, body, [body] { body->markSent(); });
    } else {
        reply = _network->sendCustomRequest(req, request.method);
    }
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) { r->deleteLater(); });

    // The connect time-out runs until the request has gone out on a connection.
    auto connectTimedOut = std::make_shared<bool>(false);
    auto* connectTimer = new QTimer(reply);
    connectTimer->setSingleShot(true);
    connectTimer->setInterval(_timeouts.connect);
    QObject::connect(reply, &QNetworkReply::requestSent, connectTimer, &QTimer::stop);
    QObject::connect(connectTimer, &QTimer::timeout, reply, [reply, connectTimedOut] {
        *connectTimedOut = true;
        reply->abort();
    });
    if (!reply->isFinished()) {
        connectTimer->start();
        co_await reply;
    }
    connectTimer->stop();

    Outcome out;
    const auto error = reply->error();
    // Codes below 200 are transport and proxy failures: no answer came back.
    const bool transportFailure = error != QNetworkReply::NoError && error < 200;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (*connectTimedOut || transportFailure || !status.isValid()) co_return out;
    out.answered = true;
    out.status = status.toInt();
    out.body = reply->readAll();
    co_return out;
}

QCoro::Task<QByteArray> HttpSyncApi::_send(Request request) {
    Outcome out = co_await _exchange(std::move(request));
    if (!out.answered) throw ApiException::noAnswer();
    if (out.status < 200 || out.status > 299) {
        throw ApiException(errorAnswerMessage(out.body, out.status), false, out.status);
    }
    co_return out.body;
}

Json HttpSyncApi::_decodeObject(const QByteArray& body) {
    if (body.trimmed().isEmpty()) return Json::object();
    Json j;
    try {
        j = Json::parse(body.constData(), body.constData() + body.size());
    } catch (const Json::exception&) {
        j = nullptr;
    }
    // A web page or other non-JSON text in a success answer is not a successful call.
    if (!j.is_object()) {
        throw ApiException(QStringLiteral("El servidor dio una respuesta que no se pudo leer."), false);
    }
    return j;
}

// Requests are built as named locals before they are awaited: GCC 12 mishandles brace-built
// temporaries inside co_await expressions.
QCoro::Task<QByteArray> HttpSyncApi::_authorized(Call call) {
    const std::optional<QString> serverUrl = co_await _readServerUrl();
    const std::optional<QString> token = co_await _readToken();
    if (!serverUrl || !token) throw ApiException::notSignedIn();
    Request request;
    request.method = call.method;
    request.url = _url(cleanBaseUrl(*serverUrl), call.path, call.query);
    request.bearerToken = *token;
    if (call.body) request.jsonBody = dumpJson(*call.body).toUtf8();
    co_return co_await _send(std::move(request));
}

QCoro::Task<LoginResult> HttpSyncApi::loginWithPin(QString serverUrl, QString branchCode, QString pin,
                                                   QString terminalCode) {
    Json body = Json::object();
    body["branch_code"] = toStd(branchCode);
    body["terminal_code"] = toStd(terminalCode);
    body["pin"] = toStd(pin);
    Request request;
    request.method = "POST";
    request.url = _url(cleanBaseUrl(serverUrl), QStringLiteral("/api/v1/auth/pin"), {});
    request.jsonBody = dumpJson(body).toUtf8();
    const QByteArray answer = co_await _send(std::move(request));
    co_return LoginResult::fromJson(_decodeObject(answer));
}

QCoro::Task<QList<PushResult>> HttpSyncApi::push(QList<Json> ops) {
    Call call{"POST", QStringLiteral("/api/v1/staff/sync/push"), {}, Json::object()};
    (*call.body)["ops"] = Json::array();
    for (const Json& op : ops) (*call.body)["ops"].push_back(op);
    const QByteArray answer = co_await _authorized(std::move(call));
    const Json decoded = _decodeObject(answer);
    QList<PushResult> results;
    for (const Json& element : json::requireArray(decoded, "results")) {
        results.append(PushResult::fromJson(element));
    }
    co_return results;
}

QCoro::Task<Json> HttpSyncApi::pull(std::optional<QString> cursor) {
    Call call{"GET", QStringLiteral("/api/v1/staff/sync/pull"), {}, std::nullopt};
    if (cursor) call.query.append({QStringLiteral("cursor"), *cursor});
    // Read while the request is built: a hub that comes up later joins the next pull.
    if (_hubAddress) call.query.append({QStringLiteral("hub_address"), *_hubAddress});
    const QByteArray answer = co_await _authorized(std::move(call));
    co_return _decodeObject(answer);
}

QCoro::Task<Json> HttpSyncApi::giftCard(QString code) {
    Call call{"GET", QStringLiteral("/api/v1/staff/gift-cards/") + encodeComponent(code.trimmed()), {}, std::nullopt};
    const QByteArray answer = co_await _authorized(std::move(call));
    co_return _decodeObject(answer);
}

QCoro::Task<Json> HttpSyncApi::coupon(QString code) {
    Call call{"GET", QStringLiteral("/api/v1/staff/coupons/") + encodeComponent(code.trimmed()), {}, std::nullopt};
    const QByteArray answer = co_await _authorized(std::move(call));
    co_return _decodeObject(answer);
}

QCoro::Task<Json> HttpSyncApi::customers(QString search) {
    Call call{"GET", QStringLiteral("/api/v1/staff/customers"), {}, std::nullopt};
    call.query.append({QStringLiteral("q"), search});
    const QByteArray answer = co_await _authorized(std::move(call));
    co_return _decodeObject(answer);
}

QCoro::Task<void> HttpSyncApi::reportLocation(double latitude, double longitude) {
    Call call{"POST", QStringLiteral("/api/v1/staff/driver/location"), {}, Json::object()};
    (*call.body)["latitude"] = latitude;
    (*call.body)["longitude"] = longitude;
    co_await _authorized(std::move(call));
}

QCoro::Task<QString> HttpSyncApi::authorizeChannel(QString socketId, QString channelName) {
    Call call{"POST", QStringLiteral("/api/broadcasting/auth"), {}, Json::object()};
    (*call.body)["socket_id"] = toStd(socketId);
    (*call.body)["channel_name"] = toStd(channelName);
    const QByteArray answer = co_await _authorized(std::move(call));
    co_return json::requireString(_decodeObject(answer), "auth");
}

QCoro::Task<QByteArray> HttpSyncApi::download(QString url) {
    Request request;
    request.method = "GET";
    request.url = QUrl(url);
    const Outcome out = co_await _exchange(std::move(request));
    // The address may carry a signature, so it stays out of the error text.
    if (!out.answered) throw std::runtime_error("download failed: no answer");
    if (out.status < 200 || out.status > 299) {
        throw std::runtime_error("download failed: HTTP status " + std::to_string(out.status));
    }
    co_return out.body;
}

}  // namespace qv
