/*
 * Relays HTTP requests to local ports chosen by a route function. Bytes from a client are gathered
 * until a whole message is in and sent over a fresh upstream connection, and the whole answer is
 * written back before that client's next request is taken. Requests are numbered across the client
 * connections, in the order they are passed on.
 */
#include "support/hand_over_proxy.h"

#include <QPointer>
#include <QTcpSocket>

#include <memory>

namespace qv::test {

namespace {

// The size of the message at the start of `buffer` (head and body by Content-Length), or -1
// while it is incomplete.
qsizetype messageSize(const QByteArray& buffer) {
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return -1;
    qint64 length = 0;
    for (const QByteArray& line : buffer.left(end).split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.toLower().startsWith("content-length:")) length = l.mid(15).trimmed().toLongLong();
    }
    // With the head ending at 40 and a length of 10 the message takes 40 + 4 + 10 = 54 bytes; with
    // 53 in the buffer the result is -1. Without a Content-Length it ends at the blank line.
    const qsizetype size = end + 4 + qsizetype(length);
    return buffer.size() >= size ? size : -1;
}

// The state that the handlers of one client connection share. The pointer turns null when the
// socket is deleted, which can happen while an answer is still on its way.
struct Client {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool busy = false;
};

}  // namespace

HandOverProxy::HandOverProxy(Route route, QObject* parent) : QObject(parent), _route(std::move(route)) {
    if (!_server.listen(QHostAddress::LocalHost, 0)) qFatal("hand-over proxy: cannot listen on 127.0.0.1");
    connect(&_server, &QTcpServer::newConnection, this, &HandOverProxy::_onNewConnection);
}

QString HandOverProxy::address() const { return QStringLiteral("127.0.0.1:%1").arg(_server.serverPort()); }

void HandOverProxy::_onNewConnection() {
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
        socket->setParent(this);
        auto client = std::make_shared<Client>();
        client->socket = socket;
        // The function holds only a weak pointer to itself; a strong one would form a cycle.
        auto next = std::make_shared<std::function<void()>>();
        // Takes the next whole request and passes it on; one at a time per client connection.
        *next = [this, client, weakNext = std::weak_ptr<std::function<void()>>(next)] {
            if (client->busy || !client->socket) return;
            client->buffer += client->socket->readAll();
            const qsizetype size = messageSize(client->buffer);
            if (size < 0) return;
            const QByteArray request = client->buffer.left(size);
            client->buffer.remove(0, size);
            client->busy = true;
            auto* upstream = new QTcpSocket(this);
            auto answer = std::make_shared<QByteArray>();
            connect(upstream, &QTcpSocket::connected, upstream, [upstream, request] { upstream->write(request); });
            connect(upstream, &QTcpSocket::readyRead, upstream, [upstream, answer, client, weakNext] {
                *answer += upstream->readAll();
                const qsizetype whole = messageSize(*answer);
                if (whole < 0) return;
                if (client->socket) client->socket->write(answer->left(whole));
                upstream->abort();
                upstream->deleteLater();
                client->busy = false;
                // A further request that is already buffered raises no new readyRead, so it is
                // looked for here.
                if (auto n = weakNext.lock(); n && *n) (*n)();
            });
            connect(upstream, &QTcpSocket::errorOccurred, upstream, [upstream, client] {
                // The hub closed without a whole answer: so does the proxy.
                if (client->busy && client->socket) client->socket->abort();
                upstream->deleteLater();
            });
            // The number is taken before it grows: the first request asks the route for 0.
            upstream->connectToHost(QHostAddress::LocalHost, _route(_requests++));
        };
        connect(socket, &QTcpSocket::readyRead, socket, [next] {
            if (*next) (*next)();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Emptying the function stops an upstream that outlives the client from starting another
        // request.
        connect(socket, &QObject::destroyed, this, [next] { *next = nullptr; });
    }
}

}  // namespace qv::test
