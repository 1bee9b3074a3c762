#pragma once

#include "core/async/stream.h"
#include "core/data/remote/realtime_settings.h"
#include "core/data/remote/sync_api.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace qv {

// An application event announced by the realtime service; only its name matters here.
struct RealtimeEvent {
    QString name;

    bool operator==(const RealtimeEvent&) const = default;
};

// How long a realtime link may stay quiet before it counts as lost.
struct RealtimeLinkTimeouts {
    // From opening until the service's greeting.
    std::chrono::milliseconds handshake{std::chrono::seconds(10)};
    // Silence before a ping: the greeting's "activity_timeout", never longer than this.
    std::chrono::milliseconds longestSilence{std::chrono::seconds(120)};
    // From a ping until anything arrives.
    std::chrono::milliseconds pong{std::chrono::seconds(30)};
    // A connection counts as good, and the reconnect delays start again from 2 s, only once it
    // has stayed up this long after the greeting: a service that greets and hangs up is
    // retried with growing delays like one that cannot be reached.
    std::chrono::milliseconds stable{std::chrono::seconds(30)};
};

// One WebSocket connection to the branch's realtime service (Pusher Channels protocol 7):
// subscribes to private channels signed by the staff server, answers pings, reconnects after
// every loss with growing delays, and announces application events and the connection state.
// No failure of the connection reaches the caller. Lives on the UI thread.
class RealtimeClient {
public:
    // Maps a reconnect delay to what the one-shot timer really waits; tests shrink it.
    using TimerInterval = std::function<std::chrono::milliseconds(std::chrono::seconds)>;

    using LinkTimeouts = RealtimeLinkTimeouts;

    // Larger frames are no Pusher frames: the connection is dropped and opened again.
    static constexpr qint64 kMaxMessageBytes = 1024 * 1024;
    // Frames are read a few at a time between other events, so a burst never holds the screen
    // thread; more than this waiting unread means the service sends faster than the terminal
    // can read, and the connection is dropped and opened again.
    static constexpr qint64 kMaxUnreadBytes = 16 * 1024 * 1024;

    RealtimeClient(SyncApi& api, QStringList channels, QUrl uri, TimerInterval interval = {},
                   LinkTimeouts timeouts = {});
    ~RealtimeClient();
    RealtimeClient(const RealtimeClient&) = delete;
    RealtimeClient& operator=(const RealtimeClient&) = delete;

    // "wss" only for the settings scheme "https"; the server's host; "/app/<key>" with the
    // protocol, client and version parameters.
    static QUrl buildUri(const QString& serverUrl, const RealtimeSettings& settings);

    // Opens the connection unless already started.
    void start();
    // Cancels a pending reconnect and closes the connection; nothing reconnects afterwards.
    QCoro::Task<void> stop();
    // Stops, then ends both streams.
    QCoro::Task<void> dispose();

    // Broadcasts without replay: a listener sees only what comes after it started listening.
    Stream<RealtimeEvent> events() const;
    Stream<bool> connected() const;

    // Reconnect delay after `attempts` failed attempts in a row: 2, 4, 8, 16, then 30 seconds.
    static std::chrono::seconds reconnectDelay(int attempts);

private:
    struct State;
    std::shared_ptr<State> _state;
};

}  // namespace qv
