#include "core/printing/tcp_print_sender.h"

#include <QTcpSocket>

#include <utility>

namespace qv {

TcpPrintSender::TcpPrintSender(QString host, int port, QByteArray bytes, int connectTimeoutMs, int writeTimeoutMs,
                               QObject* parent)
    : QObject(parent),
      _host(std::move(host)),
      _port(port),
      _bytes(std::move(bytes)),
      _connectTimeoutMs(connectTimeoutMs),
      _writeTimeoutMs(writeTimeoutMs) {
    _timer.setSingleShot(true);
}

void TcpPrintSender::start() { QMetaObject::invokeMethod(this, &TcpPrintSender::begin, Qt::QueuedConnection); }

void TcpPrintSender::begin() {
    if (_port < 1 || _port > 65535) {
        fail(QStringLiteral("Invalid port"));
        return;
    }
    _socket = new QTcpSocket(this);
    connect(_socket, &QTcpSocket::connected, this, &TcpPrintSender::onConnected);
    connect(_socket, &QTcpSocket::bytesWritten, this, &TcpPrintSender::onBytesWritten);
    connect(_socket, &QTcpSocket::disconnected, this, &TcpPrintSender::onDisconnected);
    connect(_socket, &QTcpSocket::errorOccurred, this, &TcpPrintSender::onSocketError);
    connect(&_timer, &QTimer::timeout, this, [this] {
        fail(_socket->state() == QAbstractSocket::ConnectedState || _closing ? QStringLiteral("Write timed out")
                                                                             : QStringLiteral("Connection timed out"));
    });
    _timer.start(_connectTimeoutMs);
    _socket->connectToHost(_host, static_cast<quint16>(_port));
}

void TcpPrintSender::onConnected() {
    if (_finished) return;
    // A printer that takes the connection but stops reading must not hold the queue forever.
    _timer.start(_writeTimeoutMs);
    if (_bytes.isEmpty()) {
        close();
        return;
    }
    _socket->write(_bytes);
}

void TcpPrintSender::onBytesWritten() {
    if (_finished || _closing) return;
    // The time-out is for a printer that stops reading; one that is still taking bytes is waited for.
    _timer.start(_writeTimeoutMs);
    if (_socket->bytesToWrite() == 0) close();
}

void TcpPrintSender::close() {
    _closing = true;
    _socket->disconnectFromHost();
    if (_socket->state() == QAbstractSocket::UnconnectedState) succeed();
}

void TcpPrintSender::onDisconnected() {
    if (_finished) return;
    if (_closing) succeed();
    else fail(_socket->errorString());
}

void TcpPrintSender::onSocketError() {
    if (_finished) return;
    // Once every byte was handed over, the printer closing its end is no failure.
    if (_closing && _socket->bytesToWrite() == 0 && _socket->error() == QAbstractSocket::RemoteHostClosedError) {
        succeed();
        return;
    }
    fail(_socket->errorString());
}

void TcpPrintSender::succeed() {
    if (_finished) return;
    _finished = true;
    _timer.stop();
    emit finished();
}

void TcpPrintSender::fail(const QString& text) {
    if (_finished) return;
    _finished = true;
    _timer.stop();
    _error = text.isEmpty() ? QStringLiteral("Unknown error") : text;
    if (_socket) _socket->abort();
    emit finished();
}

}  // namespace qv
