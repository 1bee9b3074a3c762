#pragma once

#include "core/async/lifetime.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace qv {

// One HTTP request as the caller builds it.
struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;  // sent as given (Content-Type among them)
    // Sent at most once: a connection that drops after the request went out fails the request
    // instead of sending the body again.
    std::optional<QByteArray> body;
};

// How long and how much one request may take. Every limit that is passed fails the request.
struct HttpLimits {
    // Until the request has been handed to the server.
    std::chrono::milliseconds connect{8000};
    // Longest silence while waiting for or reading the answer.
    std::chrono::milliseconds receive{20000};
    // The whole request, however steadily the answer arrives.
    std::chrono::milliseconds total{60000};
    // Largest answer body accepted (after any transfer decoding).
    qint64 maxBody = 8 * 1024 * 1024;
};

// Why no answer was taken.
enum class HttpFailure {
    None,      // an answer arrived in full
    Refused,   // no connection, or it dropped before a full answer
    TimedOut,  // a connect, receive or total limit passed
    TooLarge,  // the answer body passed the size limit
};

struct HttpOutcome {
    HttpFailure failure = HttpFailure::Refused;
    int status = 0;  // HTTP status of an answer; 3xx included, since no redirect is followed
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    bool answered() const { return failure == HttpFailure::None; }
};

// Sends HTTP requests for every server client: no redirect is ever followed (a 3xx is an
// answer like any other, so headers such as a bearer token never leave for another origin), no
// cache, no retries, and every request runs under HttpLimits.
class HttpExchange {
public:
    HttpExchange();
    ~HttpExchange();
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    QCoro::Task<HttpOutcome> send(HttpRequest request, HttpLimits limits);

private:
    static std::shared_ptr<QNetworkAccessManager> _makeNetwork();

    // Requests in flight hold their manager. One whose request was cut off is retired: Qt would
    // go on draining that answer on its connection, so the connection goes with the manager
    // once its last request has ended, and later requests use a fresh manager.
    std::shared_ptr<QNetworkAccessManager> _network;
    // Last: a request answered after the client went touches nothing of it.
    Lifetime _life;
};

}  // namespace qv
