#include "core/printing/tcp_print_sender.h"

#include <QSocketNotifier>
#include <QTcpSocket>

#include <utility>

namespace qv {

namespace {

// What the printer sends back is read and dropped as it arrives, in pieces of this size, so it
// never piles up here; the event loop gets a turn between pieces, however fast the printer talks.
// (Shrinking the kernel's receive buffer once connected stalls the connection on Linux.)
constexpr long long kReadPerWakeUp = 64 * 1024;
constexpr int kPollMs = 10;

QString osText(int error) { return QString::fromStdString(sockets::errorText(error)); }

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
        fail(_connected ? QStringLiteral("Write timed out") : QStringLiteral("Connection timed out"));
    });
    connect(&_poll, &QTimer::timeout, this, &TcpPrintSender::checkDelivery);
    connect(&_closeWait, &QTimer::timeout, this, &TcpPrintSender::succeed);
}

TcpPrintSender::~TcpPrintSender() {
    // Given up before the end: nothing may reach the printer later.
    release(true);
}

void TcpPrintSender::start() { QMetaObject::invokeMethod(this, &TcpPrintSender::begin, Qt::QueuedConnection); }

void TcpPrintSender::begin() {
    if (_port < 1 || _port > 65535) {
        fail(QStringLiteral("Invalid port"));
        return;
    }
    _socket = new QTcpSocket(this);
    connect(_socket, &QTcpSocket::connected, this, &TcpPrintSender::onConnected);
    connect(_socket, &QTcpSocket::errorOccurred, this, [this] { fail(_socket->errorString()); });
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
        fail(osText(error));
        return;
    }
    // Until the printer has everything, however this program ends, nothing is delivered later.
    sockets::setResetOnClose(_handle, true);
    _readable = new QSocketNotifier(static_cast<qintptr>(_handle), QSocketNotifier::Read, this);
    connect(_readable, &QSocketNotifier::activated, this, &TcpPrintSender::readIncoming);
    _writable = new QSocketNotifier(static_cast<qintptr>(_handle), QSocketNotifier::Write, this);
    _writable->setEnabled(false);
    connect(_writable, &QSocketNotifier::activated, this, &TcpPrintSender::writeMore);
    // A printer that takes the connection but stops reading must not hold the queue forever.
    _timer.start(_writeTimeoutMs);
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
            fail(osText(error));
            return;
        }
        _written += n;
        // The time-out is for a printer that stops reading; one that is still taking bytes is waited for.
        _timer.start(_writeTimeoutMs);
    }
    _writable->setEnabled(false);
    _sentAll = true;
    int error = 0;
    if (!sockets::shutdownSending(_handle, error)) {
        fail(osText(error));
        return;
    }
    _poll.start();
    checkDelivery();
}

void TcpPrintSender::readIncoming() {
    if (_finished) return;
    int error = 0;
    switch (sockets::discardIncoming(_handle, kReadPerWakeUp, error)) {
    case sockets::Incoming::Nothing:
        return;
    case sockets::Incoming::Failed:
        fail(osText(error));
        return;
    case sockets::Incoming::PeerClosed:
        _peerClosed = true;
        _readable->setEnabled(false);
        if (_sentAll) checkDelivery();
        return;
    }
}

void TcpPrintSender::checkDelivery() {
    if (_finished) return;
    if (const int error = sockets::pendingError(_handle)) {
        fail(osText(error));
        return;
    }
    const std::optional<long long> left = sockets::unacknowledged(_handle, _written);
    if (left) {
        if (_unacknowledged && *left < *_unacknowledged) _timer.start(_writeTimeoutMs);
        _unacknowledged = left;
        if (*left > 0) return;
    }
    // The printer has every byte (or the platform cannot tell). It normally closes its end once it
    // has read the end of the stream; a reset before that means it threw the ticket away.
    _timer.stop();
    if (_peerClosed) {
        succeed();
        return;
    }
    if (!_closeWait.isActive()) _closeWait.start(_closeWaitMs);
}

void TcpPrintSender::succeed() {
    if (_finished) return;
    _finished = true;
    release(false);
    emit finished();
}

void TcpPrintSender::fail(const QString& text) {
    if (_finished) return;
    _finished = true;
    _error = text.isEmpty() ? QStringLiteral("Unknown error") : text;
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
