/*
 * Plays a printer that misbehaves by mode: it reads slowly, stops reading, resets the connection
 * or talks back. The sockets are raw and non-blocking, and notifiers and timers drive them, so the
 * event loop must run. A new connection is set up for the mode, its bytes are then moved by the
 * read and talk steps, and its record is kept after closing, so an index stays the order of
 * accepting.
 */
#include "support/hostile_printer.h"

#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace qv::test {

// One accepted connection. The descriptor is -1 once closed, while the bytes and flags stay for
// the test to read.
struct HostilePrinter::Connection {
    int fd = -1;
    QByteArray bytes;
    long long talked = 0;
    // Set when a read finds that the sender has ended the connection, not when the printer closes
    // it first.
    bool ended = false;
    bool reset = false;
    QSocketNotifier* readable = nullptr;
    QSocketNotifier* writable = nullptr;
    QTimer* pace = nullptr;
};

namespace {

constexpr int kSmallBuffer = 4096;

// The accept and read loops run until a call would block; on a blocking descriptor they would hang
// the event loop.
void nonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

HostilePrinter::HostilePrinter(Mode mode, long long amount, int tickMs, QObject* parent)
    : QObject(parent), _mode(mode), _amount(amount), _tickMs(tickMs) {
    _listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Set before listening, so accepted connections announce the small window from the start.
    ::setsockopt(_listener, SOL_SOCKET, SO_RCVBUF, &kSmallBuffer, sizeof kSmallBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(_listener, 16) != 0)
        throw std::runtime_error("hostile printer: cannot listen on 127.0.0.1");
    socklen_t len = sizeof a;
    ::getsockname(_listener, reinterpret_cast<sockaddr*>(&a), &len);
    _port = ntohs(a.sin_port);
    nonBlocking(_listener);
    _accepting = new QSocketNotifier(_listener, QSocketNotifier::Read, this);
    connect(_accepting, &QSocketNotifier::activated, this, &HostilePrinter::accept);
}

HostilePrinter::~HostilePrinter() {
    // Notifiers go before their descriptors, since they must not watch a closed one.
    for (auto& c : _connections) {
        delete c->readable;
        delete c->writable;
        delete c->pace;
        if (c->fd >= 0) ::close(c->fd);
    }
    delete _accepting;
    ::close(_listener);
}

QList<QByteArray> HostilePrinter::received() const {
    QList<QByteArray> out;
    for (const auto& c : _connections) out << c->bytes;
    return out;
}

bool HostilePrinter::ended(int index) const { return index < int(_connections.size()) && _connections[index]->ended; }

bool HostilePrinter::endedWithReset(int index) const {
    return index < int(_connections.size()) && _connections[index]->reset;
}

long long HostilePrinter::talked(int index) const {
    return index < int(_connections.size()) ? _connections[index]->talked : 0;
}

long long HostilePrinter::waiting(int index) const {
    if (index >= int(_connections.size()) || _connections[index]->fd < 0) return 0;
    int n = 0;
    return ::ioctl(_connections[index]->fd, FIONREAD, &n) == 0 ? n : 0;
}

void HostilePrinter::accept() {
    for (;;) {
        const int fd = ::accept(_listener, nullptr, nullptr);
        if (fd < 0) return;
        nonBlocking(fd);
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        // The list may grow and move its pointers, but the connection itself stays put, so the
        // handlers can keep this one.
        Connection* conn = c.get();
        _connections.push_back(std::move(c));
        conn->readable = new QSocketNotifier(fd, QSocketNotifier::Read);
        connect(conn->readable, &QSocketNotifier::activated, this, [this, conn] {
            // Up to the amount, only the rest is asked for: with 1000 wanted and 600 in, 400. In
            // the paced and talking modes the notifier switches itself off, as it would fire for
            // as long as bytes wait.
            if (_readingAll) readFrom(*conn, -1);
            else if (_mode == Mode::ResetAfter || _mode == Mode::StopReadingAfter)
                readFrom(*conn, _amount - conn->bytes.size());
            else if (_mode == Mode::ReadAllThenReset) readFrom(*conn, -1);
            else conn->readable->setEnabled(false);  // leaves the bytes in the kernel
        });
        if (_mode == Mode::Trickle || _mode == Mode::Chunks) {
            conn->pace = new QTimer;
            // Trickle takes one byte per tick, so 100 bytes need 100 ticks; Chunks takes up to the
            // amount.
            const long long perTick = _mode == Mode::Chunks ? _amount : 1;
            connect(conn->pace, &QTimer::timeout, this, [this, conn, perTick] {
                if (!_readingAll) readFrom(*conn, perTick);
            });
            conn->pace->start(_tickMs);
        }
        if (_mode == Mode::TalkBack) {
            conn->writable = new QSocketNotifier(fd, QSocketNotifier::Write);
            connect(conn->writable, &QSocketNotifier::activated, this, [this, conn] { talk(*conn); });
        }
        if (_readingAll) conn->readable->setEnabled(true);
    }
}

// A negative limit reads until nothing is waiting or the sender ends; a limit of 0 reads nothing
// but still reaches the amount check at the end.
void HostilePrinter::readFrom(Connection& c, long long limit) {
    if (c.fd < 0) return;
    char buffer[4096];
    while (limit != 0) {
        const size_t want = limit < 0 ? sizeof buffer : size_t(std::min<long long>(limit, sizeof buffer));
        const ssize_t n = ::recv(c.fd, buffer, want, 0);
        if (n > 0) {
            c.bytes.append(buffer, n);
            if (limit > 0) limit -= n;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // The sender ended the connection: a reset shows as an error.
        closeConnection(c, n == 0 && _mode == Mode::ReadAllThenReset);
        c.ended = true;
        c.reset = n < 0;
        return;
    }
    if (_readingAll || c.bytes.size() < _amount) return;
    if (_mode == Mode::ResetAfter) {
        closeConnection(c, true);
    } else if (_mode == Mode::StopReadingAfter) {
        // What arrives from now on stays in its kernel, never read.
        ::shutdown(c.fd, SHUT_RD);
        // A socket shut down for reading keeps reporting as readable, so the notifier would fire
        // without end.
        c.readable->setEnabled(false);
    }
}

void HostilePrinter::talk(Connection& c) {
    static const QByteArray chunk(64 * 1024, 'A');
    // A send may take less than it is offered, so the progress is kept: of 100000 bytes the first
    // send offers 65536 and, if that is taken whole, the next offers 34464.
    while (c.fd >= 0 && c.talked < _amount) {
        const ssize_t n = ::send(c.fd, chunk.constData(), size_t(std::min<long long>(chunk.size(), _amount - c.talked)),
                                 MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            c.writable->setEnabled(false);
            return;
        }
        c.talked += n;
    }
    if (c.writable) c.writable->setEnabled(false);
    // Said all it had to say: now it takes the ticket.
    readEverything();
}

void HostilePrinter::closeConnection(Connection& c, bool reset) {
    // A second call does nothing. The notifiers are switched off rather than deleted, because this
    // can run inside a handler of one of them.
    if (c.fd < 0) return;
    if (c.readable) c.readable->setEnabled(false);
    if (c.writable) c.writable->setEnabled(false);
    if (c.pace) c.pace->stop();
    if (reset) {
        // Lingering for 0 seconds makes the close drop unsent data and send a reset instead of an
        // orderly end.
        const linger hard{1, 0};
        ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    ::close(c.fd);
    c.fd = -1;
}

// Lifts the limits for good, on open connections and on those accepted later. What already waits
// is read here, without waiting for a notifier.
void HostilePrinter::readEverything() {
    _readingAll = true;
    for (auto& c : _connections) {
        if (c->fd < 0) continue;
        c->readable->setEnabled(true);
        readFrom(*c, -1);
    }
}

}  // namespace qv::test
