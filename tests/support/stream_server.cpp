/*
 * Answers each request head with the scripted head at once, then lets a timer per answer write the
 * pieces. _onNewConnection() collects bytes until the blank line and hands the socket to _start(),
 * which counts the request and runs the timer. setScript() must come before the request it is
 * meant for.
 */
#include "support/stream_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace qv::test {

StreamServer::StreamServer(QObject* parent) : QObject(parent), _server(new QTcpServer(this)) {
    if (!_server->listen(QHostAddress::LocalHost, 0)) qFatal("stream server double: cannot listen on 127.0.0.1");
    connect(_server, &QTcpServer::newConnection, this, &StreamServer::_onNewConnection);
}

StreamServer::~StreamServer() {
    for (const auto& s : _sockets) {
        if (s) s->abort();
    }
}

QString StreamServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(_server->serverPort()).arg(path);
}

// Closed sockets stay in _sockets, so the state decides what counts.
int StreamServer::openConnections() const {
    int n = 0;
    for (const auto& s : _sockets) {
        if (s && s->state() == QAbstractSocket::ConnectedState) ++n;
    }
    return n;
}

// For example, status 200 with "Content-Length: 5" gives "HTTP/1.1 200 Scripted", that header and
// the blank line, each ended by CRLF.
QByteArray StreamServer::head(int status, const QList<QByteArray>& headers) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\n";
    for (const QByteArray& h : headers) out += h + "\r\n";
    return out + "\r\n";
}

void StreamServer::_onNewConnection() {
    while (QTcpSocket* socket = _server->nextPendingConnection()) {
        socket->setParent(this);
        _sockets.append(socket);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            // Requests without a body are enough here: the head ends the request.
            if (!buffer->contains("\r\n\r\n")) return;
            // Emptied so that a later request on the same connection is recognised by its own
            // blank line.
            buffer->clear();
            _start(socket);
        });
    }
}

void StreamServer::_start(QTcpSocket* socket) {
    ++_requests;
    socket->write(_script.head);
    auto* timer = new QTimer(socket);
    timer->setInterval(_script.intervalMs);
    auto left = std::make_shared<int>(_script.pieces);
    // A copy, so a setScript() call during a running answer affects later requests only.
    const Script script = _script;
    connect(timer, &QTimer::timeout, socket, [this, socket, timer, left, script] {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            return;
        }
        // Keeps the socket's own buffer small, so what is written is what the client was offered.
        if (socket->bytesToWrite() > 4 * script.piece.size() + 65536) return;
        // A tick skipped for a full buffer leaves the count alone, so pieces are delayed, not
        // lost. With pieces = 3, three ticks write and the next one closes.
        if (*left <= 0) {
            timer->stop();
            if (script.closeAtEnd) socket->disconnectFromHost();
            return;
        }
        --*left;
        _written += socket->write(script.piece);
    });
    timer->start();
}

}  // namespace qv::test
