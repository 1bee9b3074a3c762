#include "core/hub/io_hub_server.h"

#include "core/async/detach.h"
#include "core/hub/hub_store.h"
#include "core/hub/relayed_op.h"
#include "core/util/json.h"

#include <QNetworkInterface>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace qv {

namespace {

const QByteArray opsPath = QByteArrayLiteral("/hub/ops");
// A request head larger than this is refused.
constexpr qsizetype maxHeadBytes = 64 * 1024;

struct Head {
    QByteArray method;
    QByteArray path;
    QByteArray query;
    QList<QPair<QByteArray, QByteArray>> headers;
    qint64 contentLength = 0;
    bool keepAlive = true;

    // Header values by case-insensitive name, in arrival order.
    QList<QByteArray> values(const QByteArray& name) const {
        QList<QByteArray> out;
        for (const auto& [n, v] : headers)
            if (n.compare(name, Qt::CaseInsensitive) == 0) out << v;
        return out;
    }
};

std::optional<Head> parseHead(const QByteArray& raw) {
    const QList<QByteArray> lines = raw.split('\n');
    if (lines.isEmpty()) return std::nullopt;
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) return std::nullopt;
    Head h;
    h.method = requestLine[0];
    const QByteArray& target = requestLine[1];
    const qsizetype q = target.indexOf('?');
    h.path = q < 0 ? target : target.left(q);
    h.query = q < 0 ? QByteArray() : target.mid(q + 1);
    h.keepAlive = requestLine[2] != "HTTP/1.0";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        if (line.isEmpty()) continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) return std::nullopt;
        h.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    for (const QByteArray& c : h.values("Connection")) {
        if (c.toLower().contains("close")) h.keepAlive = false;
        if (c.toLower().contains("keep-alive")) h.keepAlive = true;
    }
    return h;
}

QByteArray reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 413: return "Content Too Large";
        default: return "Error";
    }
}

QByteArray answer(int status, const QByteArray& body, bool keepAlive) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    if (!body.isEmpty()) out += "Content-Type: application/json; charset=utf-8\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    out += body;
    return out;
}

}  // namespace

struct IoHubServer::Serving {
    QByteArray key;
    HubStore* store;
    qint64 maxBodyBytes;
    std::chrono::milliseconds idleTimeout;
    QList<QPointer<QTcpSocket>> sockets;
};

namespace {

// One client connection: requests one after the other, each answered before the next is read.
struct Connection : std::enable_shared_from_this<Connection> {
    std::shared_ptr<IoHubServer::Serving> serving;
    QPointer<QTcpSocket> socket;
    QPointer<QTimer> idle;  // a child of the socket
    QByteArray buffer;
    std::optional<Head> head;  // a POST whose body is still arriving
    bool busy = false;
    bool closing = false;

    void respond(int status, const QByteArray& body, bool keepAlive) {
        if (!socket) return;
        socket->write(answer(status, body, keepAlive));
        if (!keepAlive) {
            closing = true;
            socket->disconnectFromHost();
        }
    }

    // Refusals close the connection: a body the client may still send is never read.
    void refuse(int status) { respond(status, {}, false); }

    void process() {
        while (socket && !busy && !closing) {
            if (!head) {
                const qsizetype end = buffer.indexOf("\r\n\r\n");
                if (end < 0) {
                    if (buffer.size() > maxHeadBytes) refuse(400);
                    return;
                }
                auto parsed = parseHead(buffer.left(end));
                buffer.remove(0, end + 4);
                if (!parsed) return refuse(400);
                const QList<QByteArray> keys = parsed->values("X-Hub-Key");
                if (keys.size() != 1 || !IoHubServer::sameKey(keys.first(), serving->key)) return refuse(403);
                if (parsed->path != opsPath) return refuse(404);
                if (parsed->method == "GET") {
                    if (!parsed->values("Transfer-Encoding").isEmpty() || !parsed->values("Content-Length").isEmpty())
                        parsed->keepAlive = false;  // a body we do not read: no further request on this connection
                    start(std::move(*parsed), {});
                    continue;
                }
                if (parsed->method != "POST") return refuse(405);
                if (!parsed->values("Transfer-Encoding").isEmpty()) return refuse(400);
                const QList<QByteArray> lengths = parsed->values("Content-Length");
                if (lengths.size() > 1) return refuse(400);
                if (lengths.size() == 1) {
                    bool ok = false;
                    parsed->contentLength = lengths.first().toLongLong(&ok);
                    if (!ok || parsed->contentLength < 0) return refuse(400);
                    // Checked before the body is read: an oversize body never fills our memory.
                    if (parsed->contentLength > serving->maxBodyBytes) return refuse(413);
                }
                head = std::move(*parsed);
            }
            if (buffer.size() < head->contentLength) return;
            QByteArray body = buffer.left(head->contentLength);
            buffer.remove(0, head->contentLength);
            Head h = std::move(*head);
            head.reset();
            start(std::move(h), std::move(body));
        }
    }

    void start(Head h, QByteArray body) {
        busy = true;
        detach(handle(shared_from_this(), std::move(h), std::move(body)));
    }

    static QCoro::Task<void> handle(std::shared_ptr<Connection> self, Head h, QByteArray body) {
        int status = 200;
        QByteArray out;
        HubStore* store = self->serving->store;
        try {
            if (h.method == "POST") {
                const Json j = parseJson(body);
                if (!j.is_object()) throw JsonTypeError("the body is not an object");
                const Json& list = json::requireArray(j, "ops");
                QList<RelayedOp> ops;
                ops.reserve(static_cast<qsizetype>(list.size()));
                // Every operation is read before any is stored.
                for (const Json& e : list) ops.push_back(RelayedOp::fromJson(e));
                co_await store->accept(std::move(ops), true);
                out = QByteArrayLiteral("{\"ok\":true}");
            } else {
                bool ok = false;
                const qint64 since = QUrlQuery(QString::fromUtf8(h.query)).queryItemValue(QStringLiteral("since")).toLongLong(&ok);
                const QList<Json> logged = co_await store->since(ok ? since : 0);
                Json page = Json::object();
                page["ops"] = Json::array();
                for (const Json& op : logged) page["ops"].push_back(op);
                out = dumpJson(page).toUtf8();
            }
        } catch (...) {
            status = 400;
            out.clear();
        }
        self->busy = false;
        if (!self->socket) co_return;
        if (self->idle) self->idle->start();  // the idle time counts from the answer
        self->respond(status, out, status == 200 && h.keepAlive);
        if (status == 200 && h.keepAlive) self->process();
    }
};

}  // namespace

IoHubServer::IoHubServer(HubServerOptions options) : _options(std::move(options)) {}

IoHubServer::~IoHubServer() { stop(); }

std::optional<QString> IoHubServer::start(const QString& key, HubStore& store) {
    stop();
    // Serving without a key would open the branch's orders to anyone on the network.
    if (key.isEmpty()) return std::nullopt;
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(_options.bindAddress, _options.port)) return std::nullopt;
    _serving = std::make_shared<Serving>(Serving{key.toUtf8(), &store, _options.maxBodyBytes, _options.idleTimeout, {}});
    _server = std::move(server);
    QObject::connect(_server.get(), &QTcpServer::newConnection, [this] { _onNewConnection(); });
    const QList<QHostAddress> addresses = _options.addresses ? _options.addresses() : machineAddresses();
    return lanAddress(addresses) + QLatin1Char(':') + QString::number(_server->serverPort());
}

void IoHubServer::stop() {
    if (!_server) return;
    _server->close();
    for (const auto& s : _serving->sockets)
        if (s) s->abort();
    _serving->sockets.clear();
    _serving.reset();
    _server.reset();
}

void IoHubServer::_onNewConnection() {
    while (QTcpSocket* socket = _server->nextPendingConnection()) {
        // The socket owns the connection through its handlers and is deleted once it closes.
        socket->setParent(nullptr);
        _serving->sockets.removeIf([](const QPointer<QTcpSocket>& p) { return p.isNull(); });
        _serving->sockets.append(socket);
        auto conn = std::make_shared<Connection>();
        conn->serving = _serving;
        conn->socket = socket;
        conn->idle = new QTimer(socket);
        conn->idle->setSingleShot(true);
        conn->idle->setInterval(_serving->idleTimeout);
        std::weak_ptr<Connection> weak = conn;
        QObject::connect(conn->idle, &QTimer::timeout, socket, [weak] {
            auto c = weak.lock();
            if (c && c->socket && !c->busy) c->socket->abort();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [conn] {
            conn->idle->start();
            conn->buffer += conn->socket->readAll();
            conn->process();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        conn->idle->start();
    }
}

QList<QHostAddress> IoHubServer::machineAddresses() {
    QList<QHostAddress> out;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) out << entry.ip();
        }
    }
    return out;
}

QString IoHubServer::lanAddress(const QList<QHostAddress>& addresses) {
    for (const QHostAddress& a : addresses) {
        if (a.protocol() != QAbstractSocket::IPv4Protocol || a.isLoopback() || a.isLinkLocal()) continue;
        return a.toString();
    }
    return QStringLiteral("127.0.0.1");
}

bool IoHubServer::sameKey(const QByteArray& given, const QByteArray& key) {
    if (key.isEmpty()) return false;
    quint64 diff = static_cast<quint64>(given.size() ^ key.size());
    for (qsizetype i = 0; i < given.size(); ++i)
        diff |= static_cast<quint64>(static_cast<uchar>(given[i]) ^ static_cast<uchar>(key[i % key.size()]));
    return diff == 0;
}

std::unique_ptr<HubServer> createPlatformHubServer(HubServerOptions options) {
    return std::make_unique<IoHubServer>(std::move(options));
}

}  // namespace qv
