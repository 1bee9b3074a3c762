#include "support/connection_flood.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace qv::test {

namespace {

using Clock = std::chrono::steady_clock;

struct Attempt {
    int fd = -1;
    Clock::time_point since;
};

// A non-blocking connection attempt from 127.0.0.<source>; -1 when no socket could be made.
int attempt(quint16 port, int source) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    // Closing resets: no TIME_WAIT, so the ports of the source addresses do not run out.
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
#ifdef IP_BIND_ADDRESS_NO_PORT
    const int one = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
#endif
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl((127u << 24) | quint32(source));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
        (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool floodConnections(const FloodPlan& plan, int firstAddress, std::atomic<bool>& stop, std::atomic<qint64>& opened) {
    const Clock::time_point end = Clock::now() + plan.maxTime;
    std::vector<Attempt> attempts(size_t(plan.inFlight));
    std::vector<pollfd> polls(attempts.size());
    int next = firstAddress;
    qint64 made = 0;
    while (!stop.load(std::memory_order_relaxed) && made < plan.maxConnections) {
        const Clock::time_point now = Clock::now();
        if (now >= end) break;
        for (size_t i = 0; i < attempts.size(); ++i) {
            Attempt& a = attempts[i];
            // An attempt whose handshake the hub's queue left waiting is given up for a new one.
            if (a.fd >= 0 && now - a.since > std::chrono::milliseconds(200)) {
                ::close(a.fd);
                a.fd = -1;
            }
            if (a.fd < 0) {
                a.fd = attempt(plan.port, 2 + (next++ % plan.addresses));
                a.since = now;
            }
            polls[i] = pollfd{a.fd, POLLOUT, 0};
        }
        if (::poll(polls.data(), polls.size(), 20) <= 0) continue;
        for (size_t i = 0; i < attempts.size(); ++i) {
            if (polls[i].fd < 0 || polls[i].revents == 0) continue;
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(polls[i].fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error == 0) {
                ++made;
                opened.fetch_add(1, std::memory_order_relaxed);
            }
            ::close(attempts[i].fd);
            attempts[i].fd = -1;
        }
    }
    for (const Attempt& a : attempts)
        if (a.fd >= 0) ::close(a.fd);
    return !stop.load();
}

ConnectionFlood::ConnectionFlood(FloodPlan plan) : _plan(plan) {
    for (int t = 0; t < _plan.threads; ++t) {
        _threads.emplace_back([this, t] {
            if (floodConnections(_plan, 2 + t, _stop, _opened)) _ended.fetch_add(1);
        });
    }
}

ConnectionFlood::~ConnectionFlood() { stop(); }

void ConnectionFlood::stop() {
    _stop.store(true);
    for (std::thread& t : _threads)
        if (t.joinable()) t.join();
}

}  // namespace qv::test
