/*
 * Pairs each accepted client with its own socket to the target port and copies bytes both ways
 * through signal handlers. A close on one side is passed on to the other, and both sockets delete
 * themselves once disconnected. goDown() cuts all pairs, while _port outlives the listening socket
 * so comeBack() can bind it again.
 */
#include "support/switchable_relay.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace qv::test {

SwitchableRelay::SwitchableRelay(quint16 targetPort, QObject* parent) : QObject(parent), _targetPort(targetPort) {
    if (!_server.listen(QHostAddress::LocalHost, 0)) qFatal("relay: cannot listen on 127.0.0.1");
    _port = _server.serverPort();
    connect(&_server, &QTcpServer::newConnection, this, &SwitchableRelay::_onNewConnection);
}

SwitchableRelay::~SwitchableRelay() { goDown(); }

QString SwitchableRelay::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }

// Stops listening first, then aborts, which drops unsent data. The QPointers in _pairs are null
// for sockets already deleted.
void SwitchableRelay::goDown() {
    _server.close();
    for (const Pair& p : _pairs) {
        if (p.client) p.client->abort();
        if (p.target) p.target->abort();
    }
    _pairs.clear();
}

void SwitchableRelay::comeBack() {
    if (_server.isListening()) return;
    if (!_server.listen(QHostAddress::LocalHost, _port)) qFatal("relay: the port was taken while down");
}

void SwitchableRelay::_onNewConnection() {
    while (QTcpSocket* client = _server.nextPendingConnection()) {
        client->setParent(this);
        auto* target = new QTcpSocket(this);
        _pairs.append(Pair{client, target});
        // Bytes from the client wait in its buffer until the target is connected.
        auto forward = [client, target] {
            if (target->state() == QAbstractSocket::ConnectedState && client->isOpen()) target->write(client->readAll());
        };
        // The opposite socket is the context object, so Qt removes the connection when that socket
        // is destroyed.
        connect(client, &QTcpSocket::readyRead, target, forward);
        // Bytes that came in before the target connected get no second readyRead, so this sends
        // them on.
        connect(target, &QTcpSocket::connected, client, forward);
        connect(target, &QTcpSocket::readyRead, client, [client, target] {
            if (client->isOpen()) client->write(target->readAll());
        });
        connect(client, &QTcpSocket::disconnected, target, [target] { target->disconnectFromHost(); });
        connect(target, &QTcpSocket::disconnected, client, [client, target] {
            if (client->isOpen()) {
                // Passes on the target's last bytes before closing; disconnectFromHost() still
                // waits for pending writes.
                client->write(target->readAll());
                client->disconnectFromHost();
            }
        });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(target, &QTcpSocket::disconnected, target, &QObject::deleteLater);
        target->connectToHost(QHostAddress::LocalHost, _targetPort);
    }
}

}  // namespace qv::test
