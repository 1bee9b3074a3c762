#include "core/printing/tcp_print_sender.h"

#include <QSocketNotifier>
#include <QTcpSocket>

#include <utility>

namespace qv {

namespace {

// What the printer sends back is read and dropped as it arrives, in pieces of this size, so it
// never piles up here; the event loop gets a turn between pieces, however fast the printer talks.
// (The kernel's receive buffer is left as it is: shrinking it once connected stalls the
// connection on Linux.)
constexpr long long kReadPerWakeUp = 64 * 1024;
constexpr int kPollMs = 10;
// A pause this long (longer than any delayed acknowledgement) before an acknowledgement means the
// printer's buffer was full and it read to make room; bytes that merely travel are acknowledged
// sooner.
constexpr int kStallPolls = 25;

QString osText(int error) { return QString::fromStdString(sockets::errorText(error)); }

TcpPrintSender::Cause causeOf(QAbstractSocket::SocketError error) {
    using Cause = TcpPrintSender::Cause;
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return Cause::Refused;
    case QAbstractSocket::HostNotFoundError: return Cause::NotFound;
    case QAbstractSocket::NetworkError: return Cause::Unreachable;
    case QAbstractSocket::SocketTimeoutError: return Cause::ConnectTimedOut;
    case QAbstractSocket::RemoteHostClosedError: return Cause::Broken;
    default: return Cause::Other;
    }
}

}  // namespace

TcpPrintSender::TcpPrintSender(QString host, int port, QByteArray bytes, int connectTimeoutMs, int writeTimeoutMs,
                               int closeWaitMs, QObject* parent)
    : QObject(parent),
      _host(std::move(host)),
      _port(port),
      _bytes(std::move(bytes)),
      _connectTimeoutMs(connectTimeoutMs),
      _writeTimeoutMs(writeTimeoutMs),
      _closeWaitMs(closeWaitMs) {
    _timer.setSingleShot(true);
    _closeWait.setSingleShot(true);
    _poll.setInterval(kPollMs);
    connect(&_timer, &QTimer::timeout, this, [this] {
        if (!_connected) {
            fail(Cause::ConnectTimedOut, QStringLiteral("Connection timed out"));
        } else if (everyByteAcknowledged()) {
            succeed();
        } else {
            fail(Cause::StoppedReading,
                 QStringLiteral("No byte acknowledged for %1 ms (%2 of %3 acknowledged)")
                     .arg(_timer.interval())
                     .arg(_acknowledged)
                     .arg(_bytes.size()));
        }
    });
    connect(&_poll, &QTimer::timeout, this, &TcpPrintSender::checkProgress);
    connect(&_closeWait, &QTimer::timeout, this, &TcpPrintSender::succeed);
}

TcpPrintSender::~TcpPrintSender() {
    // Given up before the end: nothing may reach the printer later.
    release(true);
}

void TcpPrintSender::start() { QMetaObject::invokeMethod(this, &TcpPrintSender::begin, Qt::QueuedConnection); }

void TcpPrintSender::begin() {
    if (_port < 1 || _port > 65535) {
        fail(Cause::InvalidPort, QStringLiteral("Invalid port %1").arg(_port));
        return;
    }
    _socket = new QTcpSocket(this);
    connect(_socket, &QTcpSocket::connected, this, &TcpPrintSender::onConnected);
    connect(_socket, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { fail(causeOf(error), _socket->errorString()); });
    _timer.start(_connectTimeoutMs);
    _socket->connectToHost(_host, static_cast<quint16>(_port));
}

void TcpPrintSender::onConnected() {
    if (_finished) return;
    _connected = true;
    // The toolkit's socket hides how far the printer got, so the connection is driven on a
    // handle of its own; the toolkit's is closed without touching the connection.
    int error = 0;
    _handle = sockets::duplicate(static_cast<sockets::Native>(_socket->socketDescriptor()), error);
    QTcpSocket* socket = std::exchange(_socket, nullptr);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    if (_handle == sockets::kInvalid) {
        fail(Cause::Other, osText(error));
        return;
    }
    // Until the printer has everything, however this program ends, nothing is delivered later.
    sockets::setResetOnClose(_handle, true);
    _readable = new QSocketNotifier(static_cast<qintptr>(_handle), QSocketNotifier::Read, this);
    connect(_readable, &QSocketNotifier::activated, this, &TcpPrintSender::readIncoming);
    _writable = new QSocketNotifier(static_cast<qintptr>(_handle), QSocketNotifier::Write, this);
    _writable->setEnabled(false);
    connect(_writable, &QSocketNotifier::activated, this, &TcpPrintSender::writeMore);
    // A printer that takes the connection but stops reading must not hold the queue forever; one
    // that keeps acknowledging bytes is waited for, however long the whole ticket takes.
    _timer.start(_writeTimeoutMs);
    _poll.start();
    writeMore();
}

void TcpPrintSender::writeMore() {
    if (_finished || _sentAll) return;
    while (_written < _bytes.size()) {
        int error = 0;
        const long long n = sockets::sendSome(_handle, _bytes.constData() + _written, _bytes.size() - _written, error);
        if (n == -1) {
            _writable->setEnabled(true);
            return;
        }
        if (n < 0) {
            connectionFailed(error);
            return;
        }
        _written += n;
        // Without acknowledgements to go by, bytes the kernel takes are the only sign of progress.
        if (!_canTell) _timer.start(_writeTimeoutMs);
    }
    _writable->setEnabled(false);
    _sentAll = true;
    checkProgress();
}

void TcpPrintSender::readIncoming() {
    if (_finished) return;
    int error = 0;
    switch (sockets::discardIncoming(_handle, kReadPerWakeUp, error)) {
    case sockets::Incoming::Nothing:
        return;
    case sockets::Incoming::Failed:
        connectionFailed(error);
        return;
    case sockets::Incoming::PeerClosed:
        _peerClosed = true;
        _readable->setEnabled(false);
        if (_sentAll) checkProgress();
        return;
    }
}

void TcpPrintSender::checkProgress() {
    if (_finished) return;
    if (const int error = sockets::pendingError(_handle)) {
        connectionFailed(error);
        return;
    }
    if (const std::optional<long long> left = sockets::unacknowledged(_handle, _written)) {
        _canTell = true;
        const long long acknowledged = _written - *left;
        if (acknowledged > _acknowledged) {
            _acknowledged = acknowledged;
            // A printer with a small buffer tells of the room it made only once it has emptied it,
            // which may take two of its reads: one that reads is given twice the time-out between
            // acknowledgements, one that never read fails at the time-out.
            if (_stalledPolls >= kStallPolls) _reads = true;
            _stalledPolls = 0;
            _timer.start(_reads ? 2 * _writeTimeoutMs : _writeTimeoutMs);
        } else if (*left > 0) {
            ++_stalledPolls;
        }
        if (!_sentAll || *left > 0) return;
    } else if (!_sentAll) {
        return;
    }
    // The printer has every byte (or, where the platform cannot tell, every byte left this side).
    // Only now does the stream end: a printer with a small buffer that reads to the end and then
    // resets could otherwise reset before its last acknowledgement left, and a reset does not
    // count as one.
    if (!_streamEnded) {
        _streamEnded = true;
        int error = 0;
        if (!sockets::shutdownSending(_handle, error)) {
            connectionFailed(error);
            return;
        }
    }
    // It normally closes its end once it has read the end of the stream; it is given a moment to.
    _timer.stop();
    _poll.stop();
    if (_peerClosed) {
        succeed();
        return;
    }
    if (!_closeWait.isActive()) _closeWait.start(_closeWaitMs);
}

void TcpPrintSender::connectionFailed(int error) {
    // A printer that acknowledged the whole ticket has it, whatever it does with the connection
    // afterwards (some reset it instead of closing): sending it again would print it twice.
    if (everyByteAcknowledged()) {
        succeed();
        return;
    }
    fail(sockets::isBrokenConnection(error) ? Cause::Broken : Cause::Other, osText(error));
}

bool TcpPrintSender::everyByteAcknowledged() {
    if (_handle == sockets::kInvalid || _written < _bytes.size()) return false;
    if (const std::optional<long long> left = sockets::unacknowledged(_handle, _written)) return *left == 0;
    return _canTell && _acknowledged == _written;
}

void TcpPrintSender::succeed() {
    if (_finished) return;
    _finished = true;
    release(false);
    emit finished();
}

void TcpPrintSender::fail(Cause cause, const QString& detail) {
    if (_finished) return;
    _finished = true;
    _failure = Failure{cause, detail.isEmpty() ? QStringLiteral("Unknown error") : detail, _connected};
    release(true);
    emit finished();
}

void TcpPrintSender::release(bool discard) {
    _timer.stop();
    _poll.stop();
    _closeWait.stop();
    // Notifiers go before their handle closes.
    delete std::exchange(_readable, nullptr);
    delete std::exchange(_writable, nullptr);
    if (_handle != sockets::kInvalid) {
        const sockets::Native handle = std::exchange(_handle, sockets::kInvalid);
        if (discard) {
            sockets::closeDiscarding(handle);
        } else {
            // Unread answers at close would turn the goodbye into a reset.
            int error = 0;
            sockets::discardIncoming(handle, kReadPerWakeUp, error);
            sockets::setResetOnClose(handle, false);
            sockets::closeGracefully(handle);
        }
    }
    if (_socket) {
        _socket->disconnect(this);
        _socket->abort();
    }
}

}  // namespace qv
