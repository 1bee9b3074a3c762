/*
 * Accepts local TCP clients, opens one connection to the target port for each, and copies bytes
 * between the two from a timer. Sockets only buffer and set flags in their signals; the tick does
 * the moving and the closing. All pairs draw on one shared budget for each direction, so the rate
 * limits the relay as a whole.
 */
#include "support/throttled_relay.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>

namespace qv::test {

ThrottledRelay::ThrottledRelay(quint16 targetPort, qint64 bytesPerSecond, QObject* parent)
    : QObject(parent), _targetPort(targetPort), _rate(bytesPerSecond) {
    if (!_server.listen(QHostAddress::LocalHost, 0)) qFatal("throttled relay: cannot listen on 127.0.0.1");
    connect(&_server, &QTcpServer::newConnection, this, &ThrottledRelay::_onNewConnection);
    connect(&_timer, &QTimer::timeout, this, &ThrottledRelay::_tick);
    _timer.start(10);
    _clock.start();
}

// Aborts both ends while _pairs, which the disconnected handlers write to, still exists. The
// socket objects are children and go with the QObject base.
ThrottledRelay::~ThrottledRelay() {
    for (const Pair& p : _pairs) {
        if (p.client) p.client->abort();
        if (p.target) p.target->abort();
    }
}

QString ThrottledRelay::address() const { return QStringLiteral("127.0.0.1:%1").arg(_server.serverPort()); }

void ThrottledRelay::_onNewConnection() {
    while (QTcpSocket* client = _server.nextPendingConnection()) {
        client->setParent(this);
        // What the relay holds stays small, so a sender feels the link's pace.
        client->setReadBufferSize(64 * 1024);
        auto* target = new QTcpSocket(this);
        // Pairs are never removed, so the index stays valid for the handlers, where a reference
        // could dangle once the list grows.
        const qsizetype index = _pairs.size();
        _pairs.append(Pair{client, target});
        connect(client, &QTcpSocket::disconnected, this, [this, index] { _pairs[index].clientGone = true; });
        connect(target, &QTcpSocket::disconnected, this, [this, index] { _pairs[index].targetGone = true; });
        target->setReadBufferSize(64 * 1024);
        target->connectToHost(QHostAddress::LocalHost, _targetPort);
    }
}

// Moves what the budget since the last tick allows, oldest connection first in each direction.
void ThrottledRelay::_tick() {
    const qint64 now = _clock.elapsed();
    // At 100000 bytes per second, 10 ms allow 1000 bytes and a late tick after 25 ms allows 2500.
    // Budget left unused is not saved for later.
    const qint64 budget = std::max<qint64>(0, (now - _lastTick) * _rate / 1000);
    _lastTick = now;
    qint64 up = budget, down = budget;
    for (Pair& p : _pairs) {
        if (!p.client || !p.target) continue;
        // Until the target is connected, the client's bytes wait in its read buffer and use no
        // budget.
        if (p.target->state() == QAbstractSocket::ConnectedState && up > 0) {
            const QByteArray bytes = p.client->read(std::min(up, p.client->bytesAvailable()));
            p.target->write(bytes);
            up -= bytes.size();
            _carriedUp += bytes.size();
        }
        if (down > 0) {
            const QByteArray bytes = p.target->read(std::min(down, p.target->bytesAvailable()));
            p.client->write(bytes);
            down -= bytes.size();
        }
        // A side that closed closes the other once everything it sent has been carried.
        if (p.clientGone && p.client->bytesAvailable() == 0 && p.target->state() != QAbstractSocket::UnconnectedState)
            p.target->disconnectFromHost();
        if (p.targetGone && p.target->bytesAvailable() == 0 && p.client->state() != QAbstractSocket::UnconnectedState)
            p.client->disconnectFromHost();
    }
}

}  // namespace qv::test
