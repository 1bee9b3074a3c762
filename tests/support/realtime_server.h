#pragma once

// A stand-in for the branch's realtime service: a real WebSocket server on 127.0.0.1 with a free
// port that speaks the Pusher Channels protocol 7 as the terminal uses it. By default it greets
// every connection with "pusher:connection_established" and answers each subscription with
// "pusher_internal:subscription_succeeded"; tests script the rest and read the frames received.

#include "core/util/json.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class QWebSocket;
class QWebSocketServer;

namespace qv::test {

struct ReceivedFrame {
    int connection = 0;  // index of the connection it came on, from 0
    QString text;        // as received
    Json json;           // parsed, or null when the text was not JSON
    QString event() const;
    Json data() const;   // the "data" member, or null
};

class RealtimeServer : public QObject {
    Q_OBJECT
public:
    explicit RealtimeServer(QObject* parent = nullptr);
    ~RealtimeServer() override;

    quint16 port() const;
    // The socket id sent in the greeting of connection `index`: "1234.<index>".
    static QString socketIdFor(int index);

    // Greet new connections (default) or leave them silent.
    void setGreeting(bool on) { _greet = on; }
    // Accept new connections and close them at once, as a service that turns clients away.
    void setHangUpOnConnect(bool on) { _hangUp = on; }
    // Greet new connections and close them at once, as a service that fails right after.
    void setHangUpAfterGreeting(bool on) { _hangUpAfterGreeting = on; }
    // Answer subscriptions with subscription_succeeded (default).
    void setConfirmSubscriptions(bool on) { _confirm = on; }
    // Answer the client's "pusher:ping" with "pusher:pong" (default), or stay silent.
    void setAnswerPings(bool on) { _answerPings = on; }
    // The "activity_timeout" of the greeting, in seconds (120 by default).
    void setActivityTimeout(int seconds) { _activityTimeout = seconds; }

    // Connections accepted so far, open or not, and the address each asked for.
    int connectionCount() const { return int(_urls.size()); }
    QList<QUrl> requestedUrls() const { return _urls; }
    int openConnections() const;
    [[nodiscard]] bool waitForConnections(int count, int timeoutMs = 5000) const;

    const QList<ReceivedFrame>& frames() const { return _frames; }
    QList<ReceivedFrame> framesWithEvent(const QString& event) const;
    [[nodiscard]] bool waitForFrames(const QString& event, int count, int timeoutMs = 5000) const;

    // Sends raw text on the newest open connection.
    void sendText(const QString& text);
    // Sends {"event", "channel", "data"} with `data` encoded as a text, as the service does.
    void sendEvent(const QString& event, const QString& channel, const Json& data);
    void sendPing();
    void sendError(int code, const QString& message);
    // Closes every open connection from the server's side.
    void closeAll();

private:
    void _onNewConnection();
    void _onFrame(int index, const QString& text);
    QWebSocket* _newest() const;

    QWebSocketServer* _server = nullptr;
    QList<QWebSocket*> _sockets;
    QList<QUrl> _urls;
    QList<ReceivedFrame> _frames;
    bool _greet = true;
    bool _hangUp = false;
    bool _hangUpAfterGreeting = false;
    bool _confirm = true;
    bool _answerPings = true;
    int _activityTimeout = 120;
};

}  // namespace qv::test
