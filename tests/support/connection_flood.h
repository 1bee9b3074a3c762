#pragma once

// A flood of new TCP connections without a word sent: each is opened from a loopback source
// address (127.0.0.2 onwards) to a port on 127.0.0.1 and reset as soon as it is established,
// as a hostile machine on the restaurant's Wi-Fi would. Runs on threads of its own and stops
// by itself once its count or its time is spent.

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace qv::test {

struct FloodPlan {
    quint16 port = 0;
    int addresses = 8;  // 127.0.0.2 .. 127.0.0.(addresses + 1), at most 253
    int threads = 2;
    qint64 maxConnections = 2'000'000;
    std::chrono::milliseconds maxTime{std::chrono::seconds(30)};
    int inFlight = 256;  // connection attempts under way per thread
};

// The loop of one flooding thread or process: returns once `stop` is set (false) or the plan's
// count or time is spent (true); `opened` counts established connections.
bool floodConnections(const FloodPlan& plan, int firstAddress, std::atomic<bool>& stop, std::atomic<qint64>& opened);

class ConnectionFlood {
public:
    explicit ConnectionFlood(FloodPlan plan);
    ~ConnectionFlood();
    ConnectionFlood(const ConnectionFlood&) = delete;
    ConnectionFlood& operator=(const ConnectionFlood&) = delete;

    // Established connections so far.
    qint64 opened() const { return _opened.load(); }
    // True once a thread has ended by itself (count or time spent).
    bool ranOut() const { return _ended.load() > 0; }
    void stop();

private:
    FloodPlan _plan;
    std::atomic<bool> _stop{false};
    std::atomic<qint64> _opened{0};
    std::atomic<int> _ended{0};
    std::vector<std::thread> _threads;
};

}  // namespace qv::test
