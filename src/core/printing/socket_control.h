#pragma once

// What the toolkit's socket layer cannot do for a printer connection: half-close it, tell how
// many sent bytes the peer has not yet acknowledged, read and drop what the peer sends, and
// close it so that the kernel throws away what it still holds instead of delivering it later.
// Plain C++ over the platform's sockets, so the Windows side can be checked without the toolkit.

#include <cstdint>
#include <optional>
#include <string>

namespace qv::sockets {

using Native = std::intptr_t;  // a file descriptor, or a SOCKET on Windows
constexpr Native kInvalid = -1;

// A second, non-blocking handle on the same connection; kInvalid with `error` set on failure.
Native duplicate(Native socket, int& error);

// Bytes taken by the kernel (0 or more), or -1 when it would block, or -2 with `error` set.
long long sendSome(Native socket, const char* data, long long size, int& error);

enum class Incoming { Nothing, PeerClosed, Failed };
// Reads and drops up to `limit` bytes of what has arrived.
Incoming discardIncoming(Native socket, long long limit, int& error);

// Sends the end of the stream; the peer can still answer.
bool shutdownSending(Native socket, int& error);

// The connection's pending error (0 when none), cleared by asking.
int pendingError(Native socket);

// Sent bytes the peer has not acknowledged yet, `sent` being all bytes handed to the kernel;
// nothing when the platform cannot tell. On Linux it still answers once the peer has reset the
// connection.
std::optional<long long> unacknowledged(Native socket, long long sent);

// Whether closing resets the connection, so the kernel discards what it still holds; also when
// the process dies and the system closes the socket for it.
void setResetOnClose(Native socket, bool on);
// Closes normally: whatever was sent is delivered.
void closeGracefully(Native socket);
// Closes with a reset.
void closeDiscarding(Native socket);

// Whether the error means the peer or the network ended the connection (reset, aborted, gone).
bool isBrokenConnection(int error);

// The operating system's text for an error code.
std::string errorText(int error);

}  // namespace qv::sockets
