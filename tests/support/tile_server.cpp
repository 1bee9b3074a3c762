/*
 * Accepts connections on a free local port, collects each one's bytes until a request head is
 * complete, records the request and writes an answer. The path alone picks that answer: redirect,
 * 404 or a PNG. Everything runs in socket signals on the event loop, so a test must let the loop
 * run, as waitForRequests does, before it looks at what was recorded.
 */
#include "support/tile_server.h"

#include "support/wait.h"

#include <QBuffer>
#include <QHostAddress>
#include <QImage>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

namespace qv::test {

TileServer::TileServer(QObject* parent) : QObject(parent), _server(new QTcpServer(this)) {
    if (!_server->listen(QHostAddress::LocalHost, 0)) qFatal("tile server could not listen");
    connect(_server, &QTcpServer::newConnection, this, &TileServer::onConnection);
}

TileServer::~TileServer() = default;

QString TileServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server->serverPort()); }

QString TileServer::urlTemplate() const { return baseUrl() + QStringLiteral("/{z}/{x}/{y}.png"); }

QStringList TileServer::paths() const {
    QStringList out;
    for (const auto& r : _requests) out.append(r.path);
    return out;
}

// Counts requests since the last clearRequests and accepts more than asked for. Although const, it
// runs the event loop, and the handlers that append to _requests run inside this wait.
bool TileServer::waitForRequests(int count, int timeoutMs) const {
    return waitUntil([&] { return _requests.size() >= count; }, timeoutMs);
}

QByteArray TileServer::tilePng() {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor(0xE8, 0xE4, 0xD8));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void TileServer::onConnection() {
    while (QTcpSocket* socket = _server->nextPendingConnection()) {
        // One buffer for each connection, kept alive by the handler that captures it. A head split
        // over several reads is joined here, and what follows a complete head stays for the next
        // round.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // Requests without a body; keep-alive connections may carry several.
            for (qsizetype end = buffer->indexOf("\r\n\r\n"); end >= 0; end = buffer->indexOf("\r\n\r\n")) {
                const QByteArray head = buffer->left(end);
                // The 4 is the length of the blank-line mark, so the next search starts at the
                // following request.
                buffer->remove(0, end + 4);
                const QList<QByteArray> lines = head.split('\n');
                // Splitting at the line feed leaves a carriage return, which trimmed() drops.
                // value() gives an empty item where one is missing, so a malformed request line
                // ends as a 404.
                const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
                Request r;
                r.path = QString::fromUtf8(requestLine.value(1));
                for (const QByteArray& line : lines.mid(1)) {
                    const qsizetype colon = line.indexOf(':');
                    if (colon > 0 && line.left(colon).trimmed().compare("user-agent", Qt::CaseInsensitive) == 0) {
                        r.userAgent = line.mid(colon + 1).trimmed();
                    }
                }
                _requests.append(r);
                // The whole path must match: "/3/2/5.png" gets a picture, while "/3/2/5.png?v=1"
                // or "/3/2.png" gets a 404.
                static const QRegularExpression tilePath(QStringLiteral("^/\\d+/\\d+/\\d+\\.png$"));
                QByteArray answer;
                // A path that is both redirecting and failing is redirected. A client that
                // followed would show up in the records as a request for "/0/0/0.png".
                if (_redirecting.contains(r.path)) {
                    answer = "HTTP/1.1 302 Found\r\nLocation: " + baseUrl().toUtf8() +
                             "/0/0/0.png\r\nContent-Length: 0\r\n\r\n";
                } else if (_failing.contains(r.path) || !tilePath.match(r.path).hasMatch()) {
                    answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
                } else {
                    const QByteArray png = _png.isEmpty() ? tilePng() : _png;
                    answer = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                             QByteArray::number(png.size()) + "\r\n\r\n" + png;
                }
                socket->write(answer);
            }
        });
    }
}

}  // namespace qv::test
