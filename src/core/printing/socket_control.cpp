/*
 * Implements one set of socket operations twice, over Winsock on Windows and over POSIX calls
 * elsewhere, with the same results for the caller. A connection is duplicated onto a non-blocking
 * handle, which the sending, reading and progress functions then use without waiting. How it ends
 * depends on the linger option: a reset that drops undelivered bytes, or a normal close that lets
 * them go out. Error codes stay the platform's own and are interpreted by isBrokenConnection and
 * errorText.
 */
#include "core/printing/socket_control.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <netinet/in.h>
#ifdef __linux__
#include <linux/tcp.h>
#endif
#include <cstddef>
#endif

#include <algorithm>

namespace qv::sockets {

#ifdef _WIN32

namespace {
SOCKET raw(Native s) { return static_cast<SOCKET>(s); }
}  // namespace

// Both handles refer to one underlying socket, so the caller can close the original and the
// connection stays open until the copy is closed as well.
Native duplicate(Native socket, int& error) {
    WSAPROTOCOL_INFOW info{};
    if (WSADuplicateSocketW(raw(socket), GetCurrentProcessId(), &info) != 0) {
        error = WSAGetLastError();
        return kInvalid;
    }
    const SOCKET copy = WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0, 0);
    if (copy == INVALID_SOCKET) {
        error = WSAGetLastError();
        return kInvalid;
    }
    u_long nonBlocking = 1;
    // sendSome and discardIncoming count on this mode; on a blocking socket they would hold up the
    // calling thread.
    if (ioctlsocket(copy, FIONBIO, &nonBlocking) != 0) {
        // The code is fetched before closesocket, which may replace it.
        error = WSAGetLastError();
        closesocket(copy);
        return kInvalid;
    }
    return static_cast<Native>(copy);
}

long long sendSome(Native socket, const char* data, long long size, int& error) {
    // Winsock takes the length as an int, so one call offers at most 1 MiB and the caller loops
    // for the rest.
    const int chunk = static_cast<int>(std::min<long long>(size, 1 << 20));
    const int n = send(raw(socket), data, chunk, 0);
    if (n >= 0) return n;
    error = WSAGetLastError();
    return error == WSAEWOULDBLOCK ? -1 : -2;
}

Incoming discardIncoming(Native socket, long long limit, int& error) {
    char buffer[4096];
    // The limit is checked between reads, so up to 4095 bytes beyond it may be taken. Reaching it
    // returns Nothing even if more data is waiting.
    for (long long taken = 0; taken < limit;) {
        const int n = recv(raw(socket), buffer, sizeof buffer, 0);
        if (n == 0) return Incoming::PeerClosed;
        if (n < 0) {
            error = WSAGetLastError();
            return error == WSAEWOULDBLOCK ? Incoming::Nothing : Incoming::Failed;
        }
        taken += n;
    }
    return Incoming::Nothing;
}

bool shutdownSending(Native socket, int& error) {
    if (shutdown(raw(socket), SD_SEND) == 0) return true;
    error = WSAGetLastError();
    return false;
}

int pendingError(Native socket) {
    int value = 0;
    int size = sizeof value;
    // If the query itself fails, its own error is returned, so an unusable handle does not pass
    // for a healthy connection.
    if (getsockopt(raw(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&value), &size) != 0)
        return WSAGetLastError();
    return value;
}

std::optional<long long> unacknowledged(Native socket, long long sent) {
#ifdef SIO_TCP_INFO
    DWORD version = 0;
    TCP_INFO_v0 info{};
    DWORD returned = 0;
    if (WSAIoctl(raw(socket), SIO_TCP_INFO, &version, sizeof version, &info, sizeof info, &returned, nullptr,
                 nullptr) != 0)
        return std::nullopt;
    // Bytes still in the send buffer plus those on the wire without an acknowledgement.
    const long long out = static_cast<long long>(info.BytesOut);
    // With 1000 bytes sent, 700 out and 200 in flight, 300 are still buffered and 500 remain
    // unacknowledged. The max keeps the buffered part from going negative.
    return std::max<long long>(0, sent - out) + static_cast<long long>(info.BytesInFlight);
#else
    // Older Windows headers: only the peer's close tells.
    (void)socket;
    (void)sent;
    return std::nullopt;
#endif
}

void setResetOnClose(Native socket, bool on) {
    // Linger switched on with a time of zero makes the close a reset that drops unsent data;
    // switched off, the system delivers it in the background.
    linger value{static_cast<u_short>(on ? 1 : 0), 0};
    setsockopt(raw(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&value), sizeof value);
}

// A reset switched on earlier with setResetOnClose still applies here, so it has to be switched
// off first for a normal close.
void closeGracefully(Native socket) { closesocket(raw(socket)); }

void closeDiscarding(Native socket) {
    setResetOnClose(socket, true);
    closesocket(raw(socket));
}

bool isBrokenConnection(int error) {
    return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAENOTCONN || error == WSAESHUTDOWN ||
           error == WSAETIMEDOUT || error == WSAENETRESET;
}

std::string errorText(int error) {
    char* text = nullptr;
    // With this allocation flag the system creates the buffer and stores its address in text,
    // hence the cast of a pointer to the pointer and the LocalFree below.
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string out = n && text ? std::string(text, n) : std::string("Error ") + std::to_string(error);
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.')) out.pop_back();
    return out;
}

#else

namespace {
int raw(Native s) { return static_cast<int>(s); }
}  // namespace

Native duplicate(Native socket, int& error) {
    // Close-on-exec keeps a program started from this process from inheriting the handle and
    // holding the connection open.
    const int copy = ::fcntl(raw(socket), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        error = errno;
        return kInvalid;
    }
    const int flags = ::fcntl(copy, F_GETFL);
    // The existing flags are kept and only the non-blocking one is added. They belong to the
    // shared socket, so the original handle becomes non-blocking as well.
    if (flags < 0 || ::fcntl(copy, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = errno;
        ::close(copy);
        return kInvalid;
    }
    return copy;
}

long long sendSome(Native socket, const char* data, long long size, int& error) {
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
    // ends the process by default; this way it comes back as EPIPE.
    const ssize_t n = ::send(raw(socket), data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (n >= 0) return n;
    error = errno;
    // An interrupted call took no bytes, so it is reported like a full buffer and the caller tries
    // again later.
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR ? -1 : -2;
}

Incoming discardIncoming(Native socket, long long limit, int& error) {
    char buffer[4096];
    for (long long taken = 0; taken < limit;) {
        const ssize_t n = ::recv(raw(socket), buffer, sizeof buffer, 0);
        if (n == 0) return Incoming::PeerClosed;
        if (n < 0) {
            error = errno;
            if (error == EINTR) continue;
            return error == EAGAIN || error == EWOULDBLOCK ? Incoming::Nothing : Incoming::Failed;
        }
        taken += n;
    }
    return Incoming::Nothing;
}

bool shutdownSending(Native socket, int& error) {
    if (::shutdown(raw(socket), SHUT_WR) == 0) return true;
    error = errno;
    return false;
}

int pendingError(Native socket) {
    int value = 0;
    socklen_t size = sizeof value;
    if (::getsockopt(raw(socket), SOL_SOCKET, SO_ERROR, &value, &size) != 0) return errno;
    return value;
}

std::optional<long long> unacknowledged(Native socket, long long sent) {
#ifdef __linux__
    // The kernel's running count of acknowledged sequence numbers, kept after a reset; it counts
    // the opening handshake and the end of the stream as one each.
    tcp_info info{};
    socklen_t size = sizeof info;
    // An older kernel fills in a shorter structure; the returned size shows whether it reaches the
    // acknowledged count.
    if (::getsockopt(raw(socket), IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
        return std::nullopt;
    // Subtracting one removes the handshake. After the stream has ended, 1000 sent bytes can show
    // as 1002: minus one is 1001, clamped to 1000, so nothing is left. A count of 0 is clamped up
    // from -1.
    const long long acknowledged =
        std::clamp<long long>(static_cast<long long>(info.tcpi_bytes_acked) - 1, 0, sent);
    return sent - acknowledged;
#else
    (void)socket;
    (void)sent;
    return std::nullopt;
#endif
}

void setResetOnClose(Native socket, bool on) {
    const linger value{on ? 1 : 0, 0};
    ::setsockopt(raw(socket), SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

void closeGracefully(Native socket) { ::close(raw(socket)); }

void closeDiscarding(Native socket) {
    setResetOnClose(socket, true);
    ::close(raw(socket));
}

bool isBrokenConnection(int error) {
    return error == ECONNRESET || error == ECONNABORTED || error == EPIPE || error == ENOTCONN || error == ETIMEDOUT ||
           error == ENETRESET;
}

// The text is copied into the string at once, because strerror may reuse its buffer.
std::string errorText(int error) { return std::strerror(error); }

#endif

}  // namespace qv::sockets
