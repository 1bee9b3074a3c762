#include "core/data/remote/http_exchange.h"

#include <QCoroNetworkReply>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstring>

namespace qv {
namespace {

// A request body that Qt may read again only until the request has gone out. Qt sends a request
// a second time by itself when the connection drops before the answer; to do so it must rewind
// the body, and a body that refuses turns that second request into a failure of the first
// (QNetworkReply::ContentReSendError), so nothing reaches the server twice. Before the request
// has gone out (a pooled connection that was closing) rewinding is allowed.
class OneShotBody : public QIODevice {
public:
    explicit OneShotBody(QByteArray data) : _data(std::move(data)) {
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

// What Qt may hold of an answer that has not been taken yet.
constexpr qint64 readBufferBytes = 256 * 1024;

QTimer* singleShotTimer(QObject* parent, std::chrono::milliseconds interval) {
    auto* timer = new QTimer(parent);
    timer->setSingleShot(true);
    timer->setInterval(interval);
    return timer;
}

}  // namespace

HttpExchange::HttpExchange() : _network(_makeNetwork()) {}

// Every manager still alive. Each runs a worker thread of its own, which must end before the
// application object goes: a manager kept by something that outlives the application (the
// program's container, a process-wide picture cache, a request that never finished) is deleted
// when the application is destroyed.
static QSet<QNetworkAccessManager*>& liveNetworks() {
    static QSet<QNetworkAccessManager*> networks;
    return networks;
}

static void deleteRemainingNetworks() {
    const QSet<QNetworkAccessManager*> remaining = liveNetworks();
    for (QNetworkAccessManager* m : remaining) delete m;
}

std::shared_ptr<QNetworkAccessManager> HttpExchange::_makeNetwork() {
    static const bool cleanupAdded = [] {
        qAddPostRoutine(deleteRemainingNetworks);
        return true;
    }();
    (void)cleanupAdded;
    auto* created = new QNetworkAccessManager;
    liveNetworks().insert(created);
    QObject::connect(created, &QObject::destroyed, [created] { liveNetworks().remove(created); });
    std::shared_ptr<QNetworkAccessManager> network(created, [](QNetworkAccessManager* m) {
        // Already deleted when the application went first.
        if (liveNetworks().contains(m)) m->deleteLater();
    });
    network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return network;
}

HttpExchange::~HttpExchange() = default;

QCoro::Task<HttpOutcome> HttpExchange::send(HttpRequest request, HttpLimits limits) {
    QNetworkRequest req(request.url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setTransferTimeout(static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(limits.receive.count(), 1, INT_MAX)));
    for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);

    const Lifetime::Alive alive = _life.alive();
    const std::shared_ptr<QNetworkAccessManager> network = _network;
    QNetworkReply* reply = nullptr;
    if (request.body) {
        req.setHeader(QNetworkRequest::ContentLengthHeader, request.body->size());
        auto* body = new OneShotBody(*request.body);
        reply = network->sendCustomRequest(req, request.method, body);
        body->setParent(reply);
        QObject::connect(reply, &QNetworkReply::requestSent, body, [body] { body->markSent(); });
    } else {
        reply = network->sendCustomRequest(req, request.method);
    }
    // Qt's network thread reads ahead of readyRead, as fast as the server writes, for as long as
    // this thread is busy. A bounded buffer makes it leave the rest in the connection, so the
    // size cap holds in memory and not only in the verdict. Qt's network thread takes the bound
    // only from a request it has started: a request without a body starts at once, one with a
    // body on this thread's next turn, which this queued call follows.
    const qint64 bufferBytes = std::min<qint64>(limits.maxBody + 1, readBufferBytes);
    reply->setReadBufferSize(bufferBytes);
    QMetaObject::invokeMethod(reply, [reply, bufferBytes] { reply->setReadBufferSize(bufferBytes); }, Qt::QueuedConnection);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) {
        r->disconnect();
        r->deleteLater();
    });

    // Set by whichever limit ended the request first.
    auto failure = std::make_shared<HttpFailure>(HttpFailure::None);
    auto stop = [reply, failure](HttpFailure why) {
        if (*failure != HttpFailure::None || reply->isFinished()) return;
        *failure = why;
        reply->abort();
    };

    // The connect time-out runs until the request has gone out on a connection.
    QTimer* connectTimer = singleShotTimer(reply, limits.connect);
    QObject::connect(reply, &QNetworkReply::requestSent, connectTimer, &QTimer::stop);
    QObject::connect(connectTimer, &QTimer::timeout, reply, [stop] { stop(HttpFailure::TimedOut); });
    QTimer* totalTimer = singleShotTimer(reply, limits.total);
    QObject::connect(totalTimer, &QTimer::timeout, reply, [stop] { stop(HttpFailure::TimedOut); });

    // The body is drained as it arrives so its size is known before it all sits in memory; a
    // declared length over the limit fails before any of the body is read.
    auto received = std::make_shared<QByteArray>();
    const qint64 maxBody = limits.maxBody;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, stop, maxBody] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBody) stop(HttpFailure::TooLarge);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, stop, received, maxBody] {
        const qint64 available = reply->bytesAvailable();
        if (received->size() + available > maxBody) {
            stop(HttpFailure::TooLarge);
            return;
        }
        received->append(reply->read(available));
    });

    if (!reply->isFinished()) {
        connectTimer->start();
        totalTimer->start();
        co_await reply;
    }
    connectTimer->stop();
    totalTimer->stop();

    HttpOutcome out;
    if (*failure != HttpFailure::None) {
        if (alive && _network == network) _network = _makeNetwork();
        out.failure = *failure;
        co_return out;
    }
    const auto error = reply->error();
    // Codes below 200 are transport and proxy failures: no answer came back. Qt reports its own
    // transfer time-out as an ended operation.
    if (error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError) {
        out.failure = HttpFailure::TimedOut;
        co_return out;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if ((error != QNetworkReply::NoError && error < 200) || !status.isValid()) {
        out.failure = HttpFailure::Refused;
        co_return out;
    }
    const qint64 rest = reply->bytesAvailable();
    if (received->size() + rest > maxBody) {
        out.failure = HttpFailure::TooLarge;
        co_return out;
    }
    received->append(reply->readAll());
    out.failure = HttpFailure::None;
    out.status = status.toInt();
    out.headers = reply->rawHeaderPairs();
    out.body = std::move(*received);
    co_return out;
}

}  // namespace qv
