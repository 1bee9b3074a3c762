#include "core/data/remote/realtime_client.h"

#include "core/async/detach.h"
#include "core/data/remote/api_exception.h"
#include "core/util/json.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <qcorosignal.h>

#include <algorithm>
#include <map>

namespace qv {

namespace {

// A stream many listeners share; values go to those listening at the time, nothing is replayed.
template <class T>
class Broadcast {
public:
    Stream<T> stream() const {
        std::weak_ptr<Inner> weak = _inner;
        return Stream<T>([weak](Sink<T> sink) -> Subscription {
            auto inner = weak.lock();
            if (!inner || inner->closed) return Subscription();
            const int id = ++inner->nextId;
            inner->sinks.emplace(id, std::move(sink));
            return Subscription([weak, id] {
                if (auto i = weak.lock()) i->sinks.erase(id);
            });
        });
    }

    void publish(const T& value) {
        if (_inner->closed) return;
        // A listener may stop listening, or stop the client, while it is being told.
        auto inner = _inner;
        const auto current = inner->sinks;
        for (const auto& [id, sink] : current) {
            if (inner->sinks.count(id)) sink.data(value);
        }
    }

    // Ends the stream: listeners are dropped and later ones get nothing.
    void close() {
        _inner->closed = true;
        _inner->sinks.clear();
    }

private:
    struct Inner {
        std::map<int, Sink<T>> sinks;
        int nextId = 0;
        bool closed = false;
    };
    std::shared_ptr<Inner> _inner = std::make_shared<Inner>();
};

}  // namespace

struct RealtimeClient::State : std::enable_shared_from_this<State> {
    SyncApi& api;
    QStringList channels;
    QUrl uri;
    TimerInterval interval;
    LinkTimeouts timeouts;

    bool stopped = true;
    // The open socket was greeted and its channels are being (or were) authorised.
    bool greeted = false;
    // What the watchdog is waiting for on the open socket.
    enum class Watch { Greeting, Activity, Pong } watching = Watch::Greeting;
    std::chrono::milliseconds silence{};
    // Deleted later: the client may be let go inside the timer's own signal.
    std::unique_ptr<QTimer, void (*)(QTimer*)> watchdog{nullptr, [](QTimer* t) { t->deleteLater(); }};
    int attempts = 0;
    std::chrono::steady_clock::time_point greetedAt;
    // Frames received and not read yet, oldest first, and their size.
    QStringList unread;
    qint64 unreadBytes = 0;
    bool readingScheduled = false;
    QWebSocket* socket = nullptr;  // owned; deleted later once forgotten
    QList<QMetaObject::Connection> frameSubscription;
    std::unique_ptr<QTimer> reconnectTimer;
    Broadcast<RealtimeEvent> events;
    Broadcast<bool> connected;

    State(SyncApi& a, QStringList c, QUrl u, TimerInterval i, LinkTimeouts t)
        : api(a), channels(std::move(c)), uri(std::move(u)), interval(std::move(i)), timeouts(t) {}

    ~State() {
        stopWatching();
        cancelReconnect();
        cancelFrames();
        if (socket) {
            // The last owner may let go inside one of the socket's own signals.
            socket->abort();
            socket->deleteLater();
        }
    }

    void open() {
        if (stopped) return;
        cancelFrames();
        forgetSocket();
        socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest);
        // A bigger frame is cut off before it is held in memory, and the socket closes.
        socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
        socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
        // Taken off the network a message or two at a time: a burst waits in the system's
        // buffers and slows the sender instead of arriving here all at once.
        socket->setReadBufferSize(2 * kMaxMessageBytes);
        greeted = false;
        std::weak_ptr<State> weak = weak_from_this();
        QWebSocket* s = socket;
        frameSubscription << QObject::connect(s, &QWebSocket::textMessageReceived, s, [weak](const QString& text) {
            if (auto self = weak.lock()) {
                self->heard();
                self->receive(text);
            }
        });
        // Any sign of life counts, not only text frames.
        frameSubscription << QObject::connect(s, &QWebSocket::binaryMessageReceived, s, [weak](const QByteArray&) {
            if (auto self = weak.lock()) self->heard();
        });
        frameSubscription << QObject::connect(s, &QWebSocket::pong, s, [weak](quint64, const QByteArray&) {
            if (auto self = weak.lock()) self->heard();
        });
        frameSubscription << QObject::connect(s, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), s,
                                              [weak](QAbstractSocket::SocketError) {
                                                  if (auto self = weak.lock()) self->reconnect();
                                              });
        frameSubscription << QObject::connect(s, &QWebSocket::disconnected, s, [weak] {
            if (auto self = weak.lock()) self->reconnect();
        });
        watch(Watch::Greeting, timeouts.handshake);
        s->open(uri);
    }

    void watch(Watch what, std::chrono::milliseconds after) {
        if (!watchdog) {
            watchdog.reset(new QTimer);
            watchdog->setSingleShot(true);
            std::weak_ptr<State> weak = weak_from_this();
            QObject::connect(watchdog.get(), &QTimer::timeout, [weak] {
                if (auto self = weak.lock()) self->onWatchdog();
            });
        }
        watching = what;
        watchdog->start(after);
    }

    void stopWatching() {
        if (watchdog) watchdog->stop();
    }

    // Something arrived: the link is alive for another stretch of silence.
    void heard() {
        if (greeted) watch(Watch::Activity, silence);
    }

    void onWatchdog() {
        if (stopped || !socket) return;
        if (watching == Watch::Activity) {
            send(QStringLiteral("pusher:ping"), Json::object());
            watch(Watch::Pong, timeouts.pong);
            return;
        }
        // No greeting, or no answer to a ping: the link is dead even if the socket does not know.
        cancelFrames();
        socket->abort();
        reconnect();
    }

    // Keeps a frame to be read between other events.
    void receive(const QString& text) {
        unread << text;
        unreadBytes += qint64(text.size()) * qint64(sizeof(QChar));
        if (unreadBytes > RealtimeClient::kMaxUnreadBytes) {
            qWarning() << "Realtime: the service sends faster than the terminal reads; the connection is opened again";
            cancelFrames();
            if (socket) socket->abort();
            reconnect();
            return;
        }
        scheduleReading();
    }

    void scheduleReading() {
        if (readingScheduled) return;
        readingScheduled = true;
        std::weak_ptr<State> weak = weak_from_this();
        QTimer::singleShot(0, [weak] {
            if (auto self = weak.lock()) self->readSome();
        });
    }

    // Reads frames for a short while, then lets other events in before going on.
    void readSome() {
        readingScheduled = false;
        QElapsedTimer spent;
        spent.start();
        while (!unread.isEmpty() && !stopped) {
            const QString text = unread.takeFirst();
            unreadBytes -= qint64(text.size()) * qint64(sizeof(QChar));
            onMessage(text);
            if (spent.elapsed() >= 20) break;
        }
        if (!unread.isEmpty() && !stopped) scheduleReading();
    }

    void onMessage(const QString& text) {
        Json frame;
        try {
            frame = parseJson(text);
        } catch (const JsonTypeError&) {
            return;
        }
        if (!frame.is_object()) return;
        QString event;
        if (const auto it = frame.find("event"); it != frame.end() && !it->is_null()) {
            if (!it->is_string()) return;
            event = fromStd(it->get<std::string>());
        }
        if (event == QLatin1String("pusher:connection_established")) {
            // Channels are authorised once per connection, however often the service greets.
            if (greeted) return;
            // Only the greeting's data is read: no other event carries anything the terminal uses.
            Json data = Json::object();
            if (const auto it = frame.find("data"); it != frame.end()) {
                if (it->is_object()) {
                    data = *it;
                } else if (it->is_string()) {
                    try {
                        Json decoded = parseJson(fromStd(it->get<std::string>()));
                        if (decoded.is_object()) data = std::move(decoded);
                    } catch (const JsonTypeError&) {
                    }
                }
            }
            const auto id = data.find("socket_id");
            if (id == data.end() || !id->is_string()) return;
            greeted = true;
            greetedAt = std::chrono::steady_clock::now();
            silence = timeouts.longestSilence;
            if (const auto t = data.find("activity_timeout"); t != data.end() && t->is_number_integer()) {
                const auto seconds = t->get<long long>();
                if (seconds > 0 && std::chrono::seconds(seconds) < silence) silence = std::chrono::seconds(seconds);
            }
            watch(Watch::Activity, silence);
            detach(subscribe(weak_from_this(), fromStd(id->get<std::string>()), socket));
        } else if (event == QLatin1String("pusher:ping")) {
            send(QStringLiteral("pusher:pong"), Json::object());
        } else if (event == QLatin1String("pusher:error")) {
            if (socket) socket->close();
        } else if (event.startsWith(QLatin1String("pusher"))) {
            return;
        } else {
            events.publish(RealtimeEvent{event});
        }
    }

    // Asks the staff server for each channel's signature and subscribes; `connected` turns true
    // only once every channel has been sent on the socket that asked.
    static QCoro::Task<void> subscribe(std::weak_ptr<State> weak, QString socketId, QPointer<QWebSocket> asking) {
        QStringList channels;
        if (auto self = weak.lock()) channels = self->channels;
        for (const QString& channel : channels) {
            QString auth;
            bool refused = false;
            try {
                SyncApi* api = nullptr;
                if (auto self = weak.lock()) api = &self->api;
                if (!api) co_return;
                auth = co_await api->authorizeChannel(socketId, channel);
            } catch (const ApiException&) {
                refused = true;
            } catch (...) {
                // Any other failure ends the handling of this greeting; the socket stays as it is.
                co_return;
            }
            auto self = weak.lock();
            if (!self || self->stopped) co_return;
            if (refused) {
                // Closing ends the frame stream, which schedules the reconnect.
                if (asking && self->socket == asking.data()) asking->close();
                co_return;
            }
            if (asking && self->socket == asking.data() && asking->state() == QAbstractSocket::ConnectedState) {
                Json data = Json::object();
                data["channel"] = toStd(channel);
                data["auth"] = toStd(auth);
                self->send(QStringLiteral("pusher:subscribe"), data);
            }
        }
        auto self = weak.lock();
        if (!self || self->stopped) co_return;
        // A socket lost while the signatures were on their way is not a connection.
        if (!asking || self->socket != asking.data() || asking->state() != QAbstractSocket::ConnectedState) co_return;
        self->connected.publish(true);
    }

    void send(const QString& event, const Json& data) {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
        Json frame = Json::object();
        frame["event"] = toStd(event);
        frame["data"] = data;
        socket->sendTextMessage(dumpJson(frame));
    }

    void reconnect() {
        if (stopped) return;
        stopWatching();
        connected.publish(false);
        if (stopped) return;  // a listener may have stopped the client
        cancelFrames();
        forgetSocket();
        // A connection that stayed up counts as good; one that failed soon after its greeting
        // does not, or a service that greets and hangs up would be asked every 2 s for ever.
        if (greeted && std::chrono::steady_clock::now() - greetedAt >= timeouts.stable) attempts = 0;
        greeted = false;
        ++attempts;
        const std::chrono::seconds delay = RealtimeClient::reconnectDelay(attempts);
        cancelReconnect();
        reconnectTimer = std::make_unique<QTimer>();
        reconnectTimer->setSingleShot(true);
        reconnectTimer->setInterval(interval ? interval(delay) : std::chrono::milliseconds(delay));
        std::weak_ptr<State> weak = weak_from_this();
        QObject::connect(reconnectTimer.get(), &QTimer::timeout, [weak] {
            if (auto self = weak.lock()) self->open();
        });
        reconnectTimer->start();
    }

    void cancelReconnect() {
        if (reconnectTimer) {
            reconnectTimer->stop();
            reconnectTimer.release()->deleteLater();
        }
    }

    // Stops listening to the socket; frames of it not read yet are dropped.
    void cancelFrames() {
        for (const auto& c : frameSubscription) QObject::disconnect(c);
        frameSubscription.clear();
        unread.clear();
        unreadBytes = 0;
    }

    // Drops the socket without closing it; it is gone already or going.
    void forgetSocket() {
        if (!socket) return;
        socket->deleteLater();
        socket = nullptr;
    }
};

RealtimeClient::RealtimeClient(SyncApi& api, QStringList channels, QUrl uri, TimerInterval interval,
                               LinkTimeouts timeouts)
    : _state(std::make_shared<State>(api, std::move(channels), std::move(uri), std::move(interval), timeouts)) {}

RealtimeClient::~RealtimeClient() {
    _state->stopped = true;
    _state->events.close();
    _state->connected.close();
}

QUrl RealtimeClient::buildUri(const QString& serverUrl, const RealtimeSettings& settings) {
    QUrl uri;
    uri.setScheme(settings.scheme == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    uri.setHost(QUrl(serverUrl.trimmed()).host());
    uri.setPort(int(settings.port));
    uri.setPath(QStringLiteral("/app/") + settings.key);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("protocol"), QStringLiteral("7"));
    query.addQueryItem(QStringLiteral("client"), QStringLiteral("quenvira"));
    query.addQueryItem(QStringLiteral("version"), QStringLiteral("1.0"));
    uri.setQuery(query);
    return uri;
}

std::chrono::seconds RealtimeClient::reconnectDelay(int attempts) {
    const int n = std::clamp(attempts, 1, 5);
    return std::chrono::seconds(std::clamp(1 << n, 2, 30));
}

void RealtimeClient::start() {
    if (!_state->stopped) return;
    _state->stopped = false;
    _state->open();
}

QCoro::Task<void> RealtimeClient::stop() {
    std::shared_ptr<State> state = _state;
    state->stopped = true;
    state->stopWatching();
    state->cancelReconnect();
    state->cancelFrames();
    QPointer<QWebSocket> socket = state->socket;
    state->socket = nullptr;
    if (socket) {
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->close();
            if (socket && socket->state() != QAbstractSocket::UnconnectedState) {
                co_await qCoro(socket.data(), &QWebSocket::disconnected, std::chrono::seconds(2));
            }
        } else {
            socket->abort();
        }
        if (socket) socket->deleteLater();
    }
}

QCoro::Task<void> RealtimeClient::dispose() {
    std::shared_ptr<State> state = _state;
    co_await stop();
    state->events.close();
    state->connected.close();
}

Stream<RealtimeEvent> RealtimeClient::events() const { return _state->events.stream(); }

Stream<bool> RealtimeClient::connected() const { return _state->connected.stream(); }

}  // namespace qv
