#pragma once

// A stand-in for the restaurant's staff server: a real HTTP/1.1 server on 127.0.0.1 with a free
// port. Each test scripts its answers per method and path and reads back every request.

#include "core/util/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace qv::test {

struct RecordedRequest {
    QByteArray method;
    QByteArray target;    // as on the request line
    QByteArray rawPath;   // still percent-encoded
    QString path;         // decoded
    bool hasQuery = false;
    QByteArray rawQuery;  // without "?"
    QList<QPair<QString, QString>> query;  // decoded as a web server does: "+" is a blank
    QList<QPair<QByteArray, QByteArray>> headers;  // in arrival order
    QByteArray body;

    // Header value by case-insensitive name.
    std::optional<QByteArray> header(const QByteArray& name) const;
    std::optional<QString> queryValue(const QString& key) const;
    // The body as JSON; throws on malformed text.
    Json json() const;
};

struct ScriptedResponse {
    enum class Kind {
        Answer,     // status, headers and body
        NoAnswer,   // reads the request and never answers
        HangUp,     // closes the connection without answering
        Truncated,  // sends the headers and half of the body, then goes silent
    };
    Kind kind = Kind::Answer;
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;  // silence before the answer starts

    static ScriptedResponse json(const Json& body, int status = 200);
    // An error answer with the server's usual {"message": text} body.
    static ScriptedResponse message(int status, const QString& message);
    static ScriptedResponse raw(int status, QByteArray body, QByteArray contentType = "text/plain");
    static ScriptedResponse noAnswer();
    static ScriptedResponse hangUp();
    static ScriptedResponse truncated(const Json& body);
    // The same answer after `ms` of silence.
    ScriptedResponse after(int ms) const;
};

class StaffServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

    explicit StaffServer(QObject* parent = nullptr);
    ~StaffServer() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;
    QString url(const QString& path) const;

    // Scripts the answer for a method and a decoded path. A path ending in "*" matches every
    // path with that prefix; an exact path wins over a prefix, a longer prefix over a shorter.
    void on(const QByteArray& method, const QString& path, ScriptedResponse response);
    void on(const QByteArray& method, const QString& path, Handler handler);
    // Answers used once each, in order, before the standing answer of that method and path.
    void once(const QByteArray& method, const QString& path, ScriptedResponse response);
    // Serves `bytes` at `path` for plain downloads (printer logos); returns the absolute address.
    QString serveDownload(const QString& path, QByteArray bytes, QByteArray contentType = "image/png");
    // For requests that match nothing; by default 404 with a JSON message.
    void setFallback(Handler handler);
    // Back to the default answers of every endpoint.
    void resetScripts();

    const QList<RecordedRequest>& requests() const { return _requests; }
    QList<RecordedRequest> requestsTo(const QByteArray& method, const QString& path) const;
    void clearRequests() { _requests.clear(); }
    // Spins the event loop until at least `count` requests have arrived.
    [[nodiscard]] bool waitForRequests(int count, int timeoutMs = 5000) const;
    // Connections currently open from clients.
    int openConnections() const;

    // An address on this machine whose listening socket never completes a connection: clients
    // wait in the TCP handshake until their own connect time-out.
    QString stalledBaseUrl();

    // Default answers (the sign-in answer is also handy to build variants from).
    static Json defaultLoginAnswer();
    static Json defaultPullAnswer();

private:
    struct Route {
        Handler handler;
        QList<ScriptedResponse> onceQueue;
    };
    struct Connection;

    void _installDefaults();
    Route& _route(const QByteArray& method, const QString& path);
    ScriptedResponse _answerFor(const RecordedRequest& request);
    void _onNewConnection();
    void _process(Connection* c);
    void _respond(Connection* c, const ScriptedResponse& response);
    void _write(Connection* c, const ScriptedResponse& response);

    QTcpServer* _server = nullptr;
    QTcpServer* _stalled = nullptr;
    QList<QTcpSocket*> _stalledFillers;
    QHash<QString, Route> _routes;  // key "METHOD path"
    Handler _fallback;
    QList<RecordedRequest> _requests;
    QList<std::shared_ptr<Connection>> _connections;
};

}  // namespace qv::test
