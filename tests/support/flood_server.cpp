/*
 * Floods one client with an HTTP answer from a thread of its own and counts what the socket takes.
 * The constructor listens before it starts the thread, so the port is known and a client can
 * connect at once. The thread reports through the atomic count and end flag, and the destructor
 * stops it through the stop flag.
 */
#include "support/flood_server.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace qv::test {

FloodServer::FloodServer(qint64 ceiling) : _ceiling(ceiling) {
    _listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (_listener < 0 || ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(_listener, 4) != 0 || ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("flood server: cannot listen on 127.0.0.1");
    }
    _port = ntohs(address.sin_port);
    _thread = std::thread([this] { run(); });
}

// The thread looks at the flag at least every 20 ms while it waits, so the join ends soon. The
// listener is closed after that, because the thread may still be polling it.
FloodServer::~FloodServer() {
    _stop = true;
    _thread.join();
    ::close(_listener);
}

QString FloodServer::url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(_port).arg(path); }

void FloodServer::waitUntilStalled(int quietMs, int timeoutMs) const {
    using Clock = std::chrono::steady_clock;
    const auto giveUp = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // No count is negative, so the first round starts the quiet period. A count that stays at 0 is
    // quiet too.
    qint64 seen = -1;
    auto since = Clock::now();
    while (Clock::now() < giveUp && !_ended && _written < _ceiling) {
        const qint64 now = _written;
        if (now != seen) {
            seen = now;
            since = Clock::now();
        } else if (Clock::now() - since >= std::chrono::milliseconds(quietMs)) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void FloodServer::run() {
    auto waitFor = [this](int fd, short events) {
        pollfd p{fd, events, 0};
        while (!_stop) {
            const int n = ::poll(&p, 1, 20);
            // An error or hang-up also counts as ready; the call that follows then reports it.
            if (n > 0) return true;
            if (n < 0) return false;
        }
        return false;
    };
    if (!waitFor(_listener, POLLIN)) return;
    const int client = ::accept(_listener, nullptr, nullptr);
    if (client < 0) return;
    QByteArray request;
    char buffer[4096];
    while (!request.contains("\r\n\r\n")) {
        if (!waitFor(client, POLLIN)) break;
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, n);
    }
    QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    // The size is hexadecimal: 0x10000 is 65536 brackets, and with 7 bytes before and 2 after, a
    // piece has 65545 bytes. The count includes this framing.
    const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, '[') + "\r\n";
    qint64 offset = 0;
    bool head = true;
    while (!_stop && _written < _ceiling) {
        const QByteArray& piece = head ? out : chunk;
        if (!waitFor(client, POLLOUT)) break;
        // The flags turn a full buffer into EAGAIN and a closed peer into an error instead of a
        // signal.
        const ssize_t n = ::send(client, piece.constData() + offset, size_t(piece.size() - offset), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
            break;
        }
        if (!head) _written += n;
        offset += n;
        if (offset == piece.size()) {
            offset = 0;
            head = false;
        }
    }
    _ended = true;
    ::close(client);
}

}  // namespace qv::test
