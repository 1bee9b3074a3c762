/*
 * Speaks HTTP/1.1 on loopback sockets and answers from scripted routes. Arriving bytes gather in a
 * buffer per connection; _process cuts whole requests off its front, records each one, gets its
 * answer from _answerFor and hands that to _respond, which writes it now, later or not at all.
 * While a connection is busy its further requests wait in the buffer, so answers leave in the
 * order of the requests. Connection entries are kept for the server's life, even after their
 * sockets are gone, because the callbacks hold plain pointers to them.
 */
#include "support/staff_server.h"

#include "support/wait.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace qv::test {

namespace {

QString decodeQueryPart(QByteArray part) {
    // The plus signs must go before the percent decoding, or an encoded plus would turn into a
    // space too: "a%2Bb+c" gives "a+b c".
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Upper-cases the method but leaves the path's case alone, giving keys such as "GET
// /api/v1/staff/customers". _answerFor takes these keys apart again at the blank.
QString routeKey(const QByteArray& method, const QString& path) {
    return QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + path;
}

// Reads a chunked body from `data` starting at `pos`; nothing while it is incomplete.
std::optional<QByteArray> readChunked(const QByteArray& data, qsizetype& pos) {
    QByteArray body;
    // Works on a copy: `pos` moves only once the whole body is there, so the caller can try again
    // from the same place when more bytes arrive.
    qsizetype p = pos;
    for (;;) {
        const qsizetype lineEnd = data.indexOf("\r\n", p);
        if (lineEnd < 0) return std::nullopt;
        bool ok = false;
        // Sizes are hexadecimal and anything after a semicolon is ignored: "1a;x" means 26 bytes.
        const qsizetype size = data.mid(p, lineEnd - p).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok) return std::nullopt;
        p = lineEnd + 2;
        if (size == 0) {
            const qsizetype end = data.indexOf("\r\n", p);
            if (end < 0) return std::nullopt;
            pos = end + 2;
            return body;
        }
        // The extra 2 is the line break that closes each chunk: a chunk of 5 bytes needs 7 from
        // `p` on.
        if (data.size() < p + size + 2) return std::nullopt;
        body += data.mid(p, size);
        p += size + 2;
    }
}

}  // namespace

// Names match in any case and the first of several equal headers wins. A header sent with no value
// gives an empty array, not nullopt.
std::optional<QByteArray> RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return std::nullopt;
}

// Compares decoded keys exactly and returns the first match. A key sent without "=" has an empty
// value, which differs from nullopt for a key that is absent.
std::optional<QString> RecordedRequest::queryValue(const QString& key) const {
    for (const auto& [k, v] : query) {
        if (k == key) return v;
    }
    return std::nullopt;
}

Json RecordedRequest::json() const { return parseJson(body); }

ScriptedResponse ScriptedResponse::json(const Json& body, int status) {
    ScriptedResponse r;
    r.status = status;
    r.body = dumpJson(body).toUtf8();
    return r;
}

ScriptedResponse ScriptedResponse::message(int status, const QString& message) {
    Json j = Json::object();
    j["message"] = toStd(message);
    return json(j, status);
}

ScriptedResponse ScriptedResponse::raw(int status, QByteArray body, QByteArray contentType) {
    ScriptedResponse r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

ScriptedResponse ScriptedResponse::noAnswer() {
    ScriptedResponse r;
    r.kind = Kind::NoAnswer;
    return r;
}

ScriptedResponse ScriptedResponse::hangUp() {
    ScriptedResponse r;
    r.kind = Kind::HangUp;
    return r;
}

// Keeps the full body here; _write sends half of it under a length that states the whole.
ScriptedResponse ScriptedResponse::truncated(const Json& body) {
    ScriptedResponse r = json(body);
    r.kind = Kind::Truncated;
    return r;
}

// Changes a copy, so the response it is called on keeps its own delay.
ScriptedResponse ScriptedResponse::after(int ms) const {
    ScriptedResponse r = *this;
    r.delayMs = ms;
    return r;
}

struct StaffServer::Connection {
    // Turns null when the socket object is deleted after a disconnect, which is how later
    // callbacks notice that the client has gone.
    QPointer<QTcpSocket> socket;
    // Bytes not yet cut into requests: possibly part of one, possibly several.
    QByteArray buffer;
    bool busy = false;  // an answer is still owed; later requests wait for it
};

StaffServer::StaffServer(QObject* parent) : QObject(parent), _server(new QTcpServer(this)) {
    if (!_server->listen(QHostAddress::LocalHost, 0)) qFatal("staff server double: cannot listen on 127.0.0.1");
    connect(_server, &QTcpServer::newConnection, this, &StaffServer::_onNewConnection);
    _installDefaults();
}

StaffServer::~StaffServer() {
    for (const auto& c : _connections) {
        // Closes at once and discards unsent bytes, where disconnectFromHost() would first try to
        // send them.
        if (c->socket) c->socket->abort();
    }
    for (QTcpSocket* s : _stalledFillers) s->abort();
}

quint16 StaffServer::port() const { return _server->serverPort(); }

QString StaffServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

QString StaffServer::url(const QString& path) const { return baseUrl() + path; }

Json StaffServer::defaultLoginAnswer() {
    return Json::parse(R"({
        "token": "test-token",
        "user": {"id": 7, "name": "Ana López", "role": "mesero"},
        "branch": {"id": 1, "name": "Centro"},
        "terminal": {"code": "C1", "next_order_number": 1, "table_id": null},
        "realtime": {"key": "app-key", "port": 6001, "scheme": "ws"}
    })");
}

Json StaffServer::defaultPullAnswer() {
    return Json::parse(R"({"categories": [], "products": [], "tables": [], "orders": [], "cursor": "1"})");
}

void StaffServer::_installDefaults() {
    // Drops the handlers and the queued one-time answers alike. Recorded requests and open
    // connections are not touched.
    _routes.clear();
    _fallback = [](const RecordedRequest&) { return ScriptedResponse::message(404, QStringLiteral("No encontrado.")); };
    on("POST", "/api/v1/auth/pin", ScriptedResponse::json(defaultLoginAnswer()));
    // Every pushed operation is applied.
    on("POST", "/api/v1/staff/sync/push", [](const RecordedRequest& r) {
        Json results = Json::array();
        const Json body = r.json();
        // A JSON body without an "ops" list is answered with empty results.
        if (body.is_object() && body.contains("ops") && body["ops"].is_array()) {
            for (const Json& op : body["ops"]) {
                Json result = Json::object();
                result["op_id"] = op.value("op_id", std::string());
                result["status"] = "aplicada";
                result["error"] = nullptr;
                results.push_back(result);
            }
        }
        Json answer = Json::object();
        answer["results"] = results;
        return ScriptedResponse::json(answer);
    });
    on("GET", "/api/v1/staff/sync/pull", ScriptedResponse::json(defaultPullAnswer()));
    on("GET", "/api/v1/staff/gift-cards/*", [](const RecordedRequest& r) {
        Json j = Json::object();
        // Takes the piece after the last slash, so ".../gift-cards/ABC" is answered with the code
        // "ABC".
        j["code"] = toStd(r.path.section(QLatin1Char('/'), -1));
        j["usable"] = true;
        j["balance_cents"] = 50000;
        j["message"] = nullptr;
        return ScriptedResponse::json(j);
    });
    on("GET", "/api/v1/staff/coupons/*", [](const RecordedRequest& r) {
        Json j = Json::object();
        j["usable"] = true;
        j["message"] = nullptr;
        j["id"] = 1;
        j["code"] = toStd(r.path.section(QLatin1Char('/'), -1));
        j["name"] = "Cupón de prueba";
        j["label"] = "10 %";
        j["kind"] = "porcentaje";
        j["value"] = 10;
        j["category_id"] = nullptr;
        j["min_subtotal_cents"] = nullptr;
        return ScriptedResponse::json(j);
    });
    on("GET", "/api/v1/staff/customers", ScriptedResponse::json(Json::parse(R"({"customers": []})")));
    on("POST", "/api/v1/staff/driver/location", ScriptedResponse::json(Json::object()));
    on("POST", "/api/broadcasting/auth", ScriptedResponse::json(Json::parse(R"({"auth": "app-key:signature"})")));
}

// An answer already waiting on its delay is still written afterwards, since its timer holds a
// copy.
void StaffServer::resetScripts() { _installDefaults(); }

StaffServer::Route& StaffServer::_route(const QByteArray& method, const QString& path) {
    // Creates an empty route the first time a key is named; _answerFor therefore checks that a
    // route has something to give.
    return _routes[routeKey(method, path)];
}

void StaffServer::on(const QByteArray& method, const QString& path, ScriptedResponse response) {
    on(method, path, [response](const RecordedRequest&) { return response; });
}

void StaffServer::on(const QByteArray& method, const QString& path, Handler handler) {
    // Answers queued with once() on this route stay queued and still go before the new handler.
    _route(method, path).handler = std::move(handler);
}

void StaffServer::once(const QByteArray& method, const QString& path, ScriptedResponse response) {
    // Queued answers are used up in the order added. After the last one the route's handler takes
    // over; without a handler, matching passes on to a wider pattern or the fallback.
    _route(method, path).onceQueue.append(std::move(response));
}

QString StaffServer::serveDownload(const QString& path, QByteArray bytes, QByteArray contentType) {
    on("GET", path, ScriptedResponse::raw(200, std::move(bytes), std::move(contentType)));
    return url(path);
}

void StaffServer::setFallback(Handler handler) { _fallback = std::move(handler); }

// Compares the decoded path without its query, and exactly: a star is not a wildcard here.
QList<RecordedRequest> StaffServer::requestsTo(const QByteArray& method, const QString& path) const {
    QList<RecordedRequest> out;
    for (const auto& r : _requests) {
        if (r.method == method.toUpper() && r.path == path) out.append(r);
    }
    return out;
}

bool StaffServer::waitForRequests(int count, int timeoutMs) const {
    // Counts every request recorded since the server was made, including those that got no answer.
    return waitUntil([&] { return _requests.size() >= count; }, timeoutMs);
}

int StaffServer::openConnections() const {
    return static_cast<int>(std::count_if(_connections.begin(), _connections.end(), [](const auto& c) {
        return c->socket && c->socket->state() == QAbstractSocket::ConnectedState;
    }));
}

ScriptedResponse StaffServer::_answerFor(const RecordedRequest& request) {
    const QString prefix = QString::fromLatin1(request.method) + QLatin1Char(' ');
    Route* best = nullptr;
    qsizetype bestLength = -1;
    for (auto it = _routes.begin(); it != _routes.end(); ++it) {
        if (!it.key().startsWith(prefix)) continue;
        const QString pattern = it.key().mid(prefix.size());
        qsizetype length = -1;
        if (pattern == request.path) {
            length = std::numeric_limits<qsizetype>::max();
        } else if (pattern.endsWith(QLatin1Char('*')) && request.path.startsWith(pattern.chopped(1))) {
            length = pattern.size() - 1;
        }
        // A route whose queue is empty and which has no handler is passed over, so it cannot hide
        // a wider pattern that could answer.
        if (length > bestLength && (it->handler || !it->onceQueue.isEmpty())) {
            best = &it.value();
            bestLength = length;
        }
    }
    if (!best) return _fallback(request);
    if (!best->onceQueue.isEmpty()) return best->onceQueue.takeFirst();
    return best->handler ? best->handler(request) : _fallback(request);
}

void StaffServer::_onNewConnection() {
    // One signal may stand for several waiting clients, so the queue is drained.
    while (QTcpSocket* socket = _server->nextPendingConnection()) {
        auto c = std::make_shared<Connection>();
        c->socket = socket;
        _connections.append(c);
        Connection* raw = c.get();
        // Data may end anywhere in a request, so this only collects it and lets _process decide
        // whether a request is complete.
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] {
            if (!raw->socket) return;
            raw->buffer += raw->socket->readAll();
            _process(raw);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

// Loops because a client may send several requests in one go. An incomplete request stays in the
// buffer untouched and is parsed again from its first byte when more data comes.
void StaffServer::_process(Connection* c) {
    while (!c->busy && c->socket) {
        const qsizetype headEnd = c->buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        const QList<QByteArray> lines = c->buffer.left(headEnd).split('\n');
        RecordedRequest r;
        // value() yields an empty array for a missing part, so a short request line gives an empty
        // method or target instead of an access out of range.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        r.method = requestLine.value(0).toUpper();
        r.target = requestLine.value(1);
        qsizetype contentLength = 0;
        bool chunked = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QByteArray line = lines[i];
            if (line.endsWith('\r')) line.chop(1);
            const qsizetype colon = line.indexOf(':');
            // Skips lines with no colon and lines with nothing before it.
            if (colon <= 0) continue;
            const QByteArray name = line.left(colon).trimmed();
            // Only the blank after the colon goes: tests look at values exactly as sent.
            QByteArray value = line.mid(colon + 1);
            if (value.startsWith(' ')) value.remove(0, 1);
            r.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) contentLength = value.trimmed().toLongLong();
            if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0 && value.toLower().contains("chunked")) {
                chunked = true;
            }
        }
        qsizetype pos = headEnd + 4;
        if (chunked) {
            auto body = readChunked(c->buffer, pos);
            if (!body) return;
            r.body = *body;
        } else {
            // With the head ending at 100 and a length of 20, the body starts at 104 and the
            // buffer must hold 124 bytes.
            if (c->buffer.size() < pos + contentLength) return;
            r.body = c->buffer.mid(pos, contentLength);
            pos += contentLength;
        }
        // What remains is the start of the next request, if the client has already sent one.
        c->buffer.remove(0, pos);

        const qsizetype q = r.target.indexOf('?');
        // For "/a%20b?x=1&y" the raw path is "/a%20b", the path "/a b", and the query holds x with
        // "1" and y with an empty value.
        r.rawPath = q < 0 ? r.target : r.target.left(q);
        r.path = QString::fromUtf8(QByteArray::fromPercentEncoding(r.rawPath));
        if (q >= 0) {
            // Set for a bare "?" as well, where the raw query is empty.
            r.hasQuery = true;
            r.rawQuery = r.target.mid(q + 1);
            for (const QByteArray& part : r.rawQuery.split('&')) {
                if (part.isEmpty()) continue;
                const qsizetype eq = part.indexOf('=');
                r.query.append({decodeQueryPart(eq < 0 ? part : part.left(eq)),
                                decodeQueryPart(eq < 0 ? QByteArray() : part.mid(eq + 1))});
            }
        }
        // Recorded before the answer is chosen, so requests that end in silence or a hang-up are
        // listed too.
        _requests.append(r);
        _respond(c, _answerFor(r));
    }
}

void StaffServer::_respond(Connection* c, const ScriptedResponse& response) {
    if (response.kind == ScriptedResponse::Kind::NoAnswer) {
        // Nothing clears this again: the connection stays open and silent, and whatever else
        // arrives on it is buffered but never recorded.
        c->busy = true;
        return;
    }
    if (response.delayMs <= 0) {
        _write(c, response);
        return;
    }
    c->busy = true;
    // The connection stays owned by _connections for the server's life, so `c` outlives the timer.
    QTimer::singleShot(response.delayMs, this, [this, c, response] {
        if (!c->socket) return;
        // Must come before _write, which sets the flag again for a hang-up or a truncated answer;
        // clearing it afterwards would let later requests through.
        c->busy = false;
        _write(c, response);
        // Requests that came in during the delay are already in the buffer and may bring no
        // further readyRead, so they are taken up here.
        _process(c);
    });
}

void StaffServer::_write(Connection* c, const ScriptedResponse& response) {
    if (!c->socket) return;
    if (response.kind == ScriptedResponse::Kind::HangUp) {
        // Ends the loop in _process, so requests sent behind this one are not answered while the
        // socket closes.
        c->busy = true;
        c->socket->disconnectFromHost();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    if (!response.body.isEmpty() && !response.contentType.isEmpty()) out += "Content-Type: " + response.contentType + "\r\n";
    // States the full size for a truncated answer as well.
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    if (response.kind == ScriptedResponse::Kind::Truncated) {
        // Of a 10-byte body 5 bytes go out, and the connection stays open, so the client is left
        // waiting for the other 5.
        out += response.body.left(response.body.size() / 2);
        c->busy = true;
    } else {
        out += response.body;
    }
    c->socket->write(out);
    c->socket->flush();
}

// Gives an address where connecting hangs rather than fails: the listener never accepts, and its
// queue is filled beforehand. It is set up on the first call and reused after that.
QString StaffServer::stalledBaseUrl() {
    if (!_stalled) {
        _stalled = new QTcpServer(this);
        _stalled->setListenBacklogSize(0);
        if (!_stalled->listen(QHostAddress::LocalHost, 0)) qFatal("staff server double: cannot listen on 127.0.0.1");
        _stalled->pauseAccepting();
        // Fill the accept queue; once it is full the kernel drops further handshakes.
        for (int i = 0; i < 8; ++i) {
            auto* filler = new QTcpSocket(this);
            filler->connectToHost(QHostAddress::LocalHost, _stalled->serverPort());
            // A filler that cannot connect within 200 ms is taken as the sign that the queue is
            // full, which ends the filling early.
            if (!filler->waitForConnected(200)) {
                filler->abort();
                delete filler;
                break;
            }
            // Kept until the destructor aborts them, since these connections are what occupies the
            // queue.
            _stalledFillers.append(filler);
        }
    }
    return QStringLiteral("http://127.0.0.1:%1").arg(_stalled->serverPort());
}

}  // namespace qv::test
