#pragma once

// An HTTP server on 127.0.0.1 with a free port, on a thread of its own, that answers the first
// request with an endless chunked body written as fast as the connection takes it. Its own
// thread keeps writing while the test's thread is busy, as a real server does; it counts what the
// connection accepted, which is what the client side had to hold or refuse.

#include <QString>

#include <atomic>
#include <thread>

namespace qv::test {

class FloodServer {
public:
    // Stops writing after `ceiling` bytes, so a client that never refuses cannot exhaust memory.
    explicit FloodServer(qint64 ceiling = 512LL * 1024 * 1024);
    ~FloodServer();
    FloodServer(const FloodServer&) = delete;
    FloodServer& operator=(const FloodServer&) = delete;

    QString url(const QString& path) const;
    // Body bytes the connection has accepted so far.
    qint64 written() const { return _written.load(); }
    bool ended() const { return _ended.load(); }
    // Blocks until nothing more was accepted for `quietMs`, the ceiling was reached or the
    // connection ended; gives up after `timeoutMs`.
    void waitUntilStalled(int quietMs, int timeoutMs) const;

private:
    void run();

    int _listener = -1;
    quint16 _port = 0;
    qint64 _ceiling;
    std::atomic<qint64> _written{0};
    std::atomic<bool> _ended{false};
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

}  // namespace qv::test
