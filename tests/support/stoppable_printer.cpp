/*
 * Bytes travel from readyRead into the socket's entry in _connections and, once the peer has
 * disconnected, move as one job into _jobs. The _reading flag gates both steps, so resumeReading()
 * has to repeat them for sockets whose signals fired while reading was stopped.
 */
#include "support/stoppable_printer.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace qv::test {

StoppablePrinter::StoppablePrinter(QObject* parent) : QObject(parent) {
    if (!_server.listen(QHostAddress::LocalHost, 0)) qFatal("stoppable printer: cannot listen on 127.0.0.1");
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            ++_accepted;
            socket->setParent(this);
            // A small receive buffer, so a printer that stops reading pushes back on the sender soon.
            socket->setReadBufferSize(4096);
            _connections.insert(socket, Connection{socket});
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                if (_reading) _read(_connections[socket]);
            });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                _connections[socket].peerClosed = true;
                _finishIfDone(socket);
            });
        }
    });
}

StoppablePrinter::~StoppablePrinter() {
    for (const auto& c : _connections)
        if (c.socket) c.socket->abort();
}

void StoppablePrinter::_read(Connection& c) {
    if (!c.socket) return;
    c.bytes += c.socket->readAll();
    _finishIfDone(c.socket);
}

// Reached after a read and after the disconnect; until the peer has closed and reading is on, the
// entry stays. Erasing it here means a connection yields one job, even an empty one.
void StoppablePrinter::_finishIfDone(QTcpSocket* socket) {
    auto it = _connections.find(socket);
    if (it == _connections.end() || !it->peerClosed || !_reading) return;
    if (socket->bytesAvailable() > 0) it->bytes += socket->readAll();
    _jobs.append(it->bytes);
    _connections.erase(it);
    socket->deleteLater();
}

void StoppablePrinter::resumeReading() {
    _reading = true;
    // Iterates over a copy of the keys, because _read() can erase a finished connection from the
    // hash through _finishIfDone().
    const QList<QTcpSocket*> sockets = _connections.keys();
    for (QTcpSocket* s : sockets) {
        if (!_connections.contains(s)) continue;
        _read(_connections[s]);
    }
}

}  // namespace qv::test
