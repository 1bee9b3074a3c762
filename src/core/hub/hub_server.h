#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class HubStore;

// The LAN hub: an HTTP server through which the other terminals of the branch post their
// relayed operations and read everybody else's, guarded by the branch's hub key.
class HubServer {
public:
    virtual ~HubServer() = default;

    // Serves `store` under `key` (a running server stops first). Gives this terminal's LAN
    // address with the port ("192.168.1.20:8765"), or nothing when the port cannot be bound or
    // the key is empty; then no server runs.
    virtual std::optional<QString> start(const QString& key, HubStore& store) = 0;
    // Closes the server and its open connections; nothing when none runs.
    virtual void stop() = 0;
    virtual bool isServing() const = 0;
};

struct HubServerOptions {
    // Production listens on every IPv4 interface, port 8765; tests use 127.0.0.1 and port 0
    // (a free port).
    QHostAddress bindAddress = QHostAddress(QHostAddress::AnyIPv4);
    quint16 port = 8765;
    // The machine's IPv4 addresses in interface order; the first that is neither loopback nor
    // link-local is advertised. Unset: the machine's interfaces.
    std::function<QList<QHostAddress>()> addresses;
    // Larger bodies are refused (413) before they are read.
    qint64 maxBodyBytes = 8 * 1024 * 1024;
    // A connection that sends nothing for this long between requests is closed.
    std::chrono::milliseconds idleTimeout{30000};
    // A request's head and body must arrive whole within this time from its first byte (from
    // the accept for a connection's first request); trickling bytes do not extend it.
    std::chrono::milliseconds requestTimeout{10000};
    // Open connections, in all and from one address; far below the process's file limit, so a
    // flood can never take the files and sockets that printers and the server client need.
    // Beyond them a connection that has not shown the key is dropped (from the address holding
    // the most, oldest first), or the new one refused when every connection has shown it.
    int maxConnections = 128;
    int maxConnectionsPerPeer = 16;
    // A connection this young is dropped for a new one only when no older one without the key
    // is left, so a terminal's head has time to arrive whatever a flood opens meanwhile.
    std::chrono::milliseconds evictionGrace{1000};
    // An address that showed the key this recently is a terminal's: its connections go only when
    // none is left from an address that never showed it, however young they are.
    std::chrono::milliseconds keyedPeerMemory = std::chrono::hours(1);
    // Connections taken in one turn of the event loop; the rest wait in the system's queue
    // for the next turn, so no flood holds the thread (the cashier's screen) for long.
    int acceptsPerTurn = 32;
    // The system's queue of connections not yet taken.
    int listenBacklog = 1024;
    // The time connections are aged by; tests move it by hand.
    std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
    // A connection's further requests wait while more than this of its answers is unsent.
    qint64 maxUnsentBytes = 256 * 1024;
};

std::unique_ptr<HubServer> createPlatformHubServer(HubServerOptions options = {});

}  // namespace qv
