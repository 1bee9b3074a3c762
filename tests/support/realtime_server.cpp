/*
 * Accepts WebSocket clients, logs what they send and answers by flags that are read at the moment
 * of each connection or frame. A connection's index is its position in both the socket and the
 * address list and also marks its frames. Closed sockets keep their entries, so an index stays
 * valid and the methods that need an open connection check the state first. Everything a test
 * sends goes through sendText to one connection, the newest still open.
 */
#include "support/realtime_server.h"

#include "support/wait.h"

#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

namespace qv::test {

QString ReceivedFrame::event() const {
    if (!json.is_object()) return {};
    const auto it = json.find("event");
    return it != json.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}

// Returned as it was sent: a member the client encoded as text comes back as a string, not as an
// object.
Json ReceivedFrame::data() const {
    if (!json.is_object()) return nullptr;
    const auto it = json.find("data");
    return it != json.end() ? *it : Json(nullptr);
}

RealtimeServer::RealtimeServer(QObject* parent)
    : QObject(parent), _server(new QWebSocketServer(QStringLiteral("realtime double"), QWebSocketServer::NonSecureMode, this)) {
    if (!_server->listen(QHostAddress::LocalHost, 0)) qFatal("realtime double: cannot listen on 127.0.0.1");
    connect(_server, &QWebSocketServer::newConnection, this, &RealtimeServer::_onNewConnection);
}

RealtimeServer::~RealtimeServer() {
    for (QWebSocket* s : _sockets) {
        if (s) s->abort();
    }
    _server->close();
}

quint16 RealtimeServer::port() const { return _server->serverPort(); }

QString RealtimeServer::socketIdFor(int index) { return QStringLiteral("1234.%1").arg(index); }

void RealtimeServer::_onNewConnection() {
    while (QWebSocket* socket = _server->nextPendingConnection()) {
        // The WebSocket server gives up ownership of a socket it hands out, so this parent is what
        // frees it.
        socket->setParent(this);
        const int index = int(_sockets.size());
        _sockets.append(socket);
        _urls.append(socket->requestUrl());
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, index](const QString& text) { _onFrame(index, text); });
        // By now the connection is listed, so one that is turned away still counts in
        // connectionCount().
        if (_hangUp) {
            socket->close();
            continue;
        }
        if (_greet) {
            Json data = Json::object();
            data["socket_id"] = toStd(socketIdFor(index));
            data["activity_timeout"] = _activityTimeout;
            Json frame = Json::object();
            frame["event"] = "pusher:connection_established";
            // Encoded twice: the frame's "data" is a string that itself holds JSON, with socket_id
            // "1234.0" for connection 0.
            frame["data"] = data.dump();
            socket->sendTextMessage(dumpJson(frame));
            if (_hangUpAfterGreeting) socket->close();
        }
    }
}

void RealtimeServer::_onFrame(int index, const QString& text) {
    ReceivedFrame frame{index, text, nullptr};
    // Text that parseJson refuses with JsonTypeError is still logged, with null as its JSON; its
    // event() is then empty, so neither reply below is sent.
    try {
        frame.json = parseJson(text);
    } catch (const JsonTypeError&) {
    }
    _frames.append(frame);
    if (_answerPings && frame.event() == QLatin1String("pusher:ping")) {
        if (QWebSocket* s = _sockets.value(index)) s->sendTextMessage(QStringLiteral(R"({"event":"pusher:pong","data":{}})"));
    }
    if (_confirm && frame.event() == QLatin1String("pusher:subscribe")) {
        const Json data = frame.data();
        Json reply = Json::object();
        reply["event"] = "pusher_internal:subscription_succeeded";
        // Echoes the channel asked for, or an empty text when the subscription names none.
        reply["channel"] = data.is_object() && data.contains("channel") ? data["channel"] : Json("");
        reply["data"] = "{}";
        if (QWebSocket* s = _sockets.value(index)) s->sendTextMessage(dumpJson(reply));
    }
}

int RealtimeServer::openConnections() const {
    return int(std::count_if(_sockets.begin(), _sockets.end(),
                             [](QWebSocket* s) { return s && s->state() == QAbstractSocket::ConnectedState; }));
}

bool RealtimeServer::waitForConnections(int count, int timeoutMs) const {
    return waitUntil([&] { return connectionCount() >= count; }, timeoutMs);
}

QList<ReceivedFrame> RealtimeServer::framesWithEvent(const QString& event) const {
    QList<ReceivedFrame> out;
    for (const auto& f : _frames) {
        if (f.event() == event) out.append(f);
    }
    return out;
}

// Counts from the server's start, not from this call: after one subscription has been seen,
// waiting for the next takes a count of 2.
bool RealtimeServer::waitForFrames(const QString& event, int count, int timeoutMs) const {
    return waitUntil([&] { return framesWithEvent(event).size() >= count; }, timeoutMs);
}

// Searches from the back: with connections 0, 1 and 2 accepted and 2 closed, it gives 1, or null
// when none is open.
QWebSocket* RealtimeServer::_newest() const {
    for (auto it = _sockets.crbegin(); it != _sockets.crend(); ++it) {
        if (*it && (*it)->state() == QAbstractSocket::ConnectedState) return *it;
    }
    return nullptr;
}

void RealtimeServer::sendText(const QString& text) {
    // With no open connection the text is dropped silently.
    if (QWebSocket* s = _newest()) s->sendTextMessage(text);
}

void RealtimeServer::sendEvent(const QString& event, const QString& channel, const Json& data) {
    Json frame = Json::object();
    frame["event"] = toStd(event);
    frame["channel"] = toStd(channel);
    frame["data"] = data.dump();
    sendText(dumpJson(frame));
}

void RealtimeServer::sendPing() { sendText(QStringLiteral(R"({"event":"pusher:ping","data":{}})")); }

void RealtimeServer::sendError(int code, const QString& message) {
    Json data = Json::object();
    data["code"] = code;
    data["message"] = toStd(message);
    Json frame = Json::object();
    frame["event"] = "pusher:error";
    // Nested as an object here, unlike sendEvent(), which encodes its data as text.
    frame["data"] = data;
    sendText(dumpJson(frame));
}

void RealtimeServer::closeAll() {
    for (QWebSocket* s : _sockets) {
        if (s && s->state() == QAbstractSocket::ConnectedState) s->close();
    }
}

}  // namespace qv::test
