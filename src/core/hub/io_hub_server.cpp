#include "core/hub/io_hub_server.h"

#include "core/async/detach.h"
#include "core/hub/hub_store.h"
#include "core/hub/relayed_op.h"
#include "core/util/json.h"

#include <QNetworkInterface>
#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <list>
#include <string_view>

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

bool isTokenChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(const QByteArray& s) { return !s.isEmpty() && std::all_of(s.begin(), s.end(), isTokenChar); }

// Visible characters, spaces and tabs: no control character may hide in a target or a value.
bool isText(const QByteArray& s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u != 0x7f);
    });
}

QByteArray trimBlanks(const QByteArray& s) {
    qsizetype from = 0, to = s.size();
    while (from < to && (s[from] == ' ' || s[from] == '\t')) ++from;
    while (to > from && (s[to - 1] == ' ' || s[to - 1] == '\t')) --to;
    return s.mid(from, to - from);
}

// A head as HTTP/1.1 writes it, nothing more lenient: CRLF line ends, a request line of exactly
// three parts with version 1.0 or 1.1, header names that are tokens directly followed by the
// colon, and no folded lines. `raw` ends before the blank line.
std::optional<Head> parseHead(const QByteArray& raw) {
    QList<QByteArray> lines;
    for (qsizetype from = 0;;) {
        const qsizetype end = raw.indexOf("\r\n", from);
        lines << raw.mid(from, end < 0 ? -1 : end - from);
        if (end < 0) break;
        from = end + 2;
    }
    for (const QByteArray& line : lines)
        if (line.contains('\r') || line.contains('\n')) return std::nullopt;
    const QList<QByteArray> requestLine = lines.first().split(' ');
    if (requestLine.size() != 3) return std::nullopt;
    const QByteArray& version = requestLine[2];
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::nullopt;
    const QByteArray& target = requestLine[1];
    if (!isToken(requestLine[0]) || !target.startsWith('/') || !isText(target) || target.contains('\t')) return std::nullopt;
    Head h;
    h.method = requestLine[0];
    const qsizetype q = target.indexOf('?');
    h.path = q < 0 ? target : target.left(q);
    h.query = q < 0 ? QByteArray() : target.mid(q + 1);
    h.keepAlive = version == "HTTP/1.1";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // A line that starts with a blank folds onto the one before; a blank before the colon
        // makes the name something else: both are refused.
        if (colon <= 0 || !isToken(line.left(colon))) return std::nullopt;
        const QByteArray value = trimBlanks(line.mid(colon + 1));
        if (!isText(value)) return std::nullopt;
        h.headers.append({line.left(colon), value});
    }
    for (const QByteArray& c : h.values("Connection")) {
        if (c.toLower().contains("close")) h.keepAlive = false;
        if (c.toLower().contains("keep-alive")) h.keepAlive = true;
    }
    return h;
}

// Decimal digits only: no sign, no blanks, no more than fit a length.
std::optional<qint64> parseLength(const QByteArray& s) {
    if (s.isEmpty() || s.size() > 18) return std::nullopt;
    if (!std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    return s.toLongLong();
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

namespace {
struct Connection;
}

struct IoHubServer::Serving {
    QByteArray key;
    HubStore* store;
    HubServerOptions limits;
    // Open connections, oldest first.
    std::list<std::weak_ptr<Connection>> connections;
    // Read once from the store and kept for the server's life.
    QString identity;
    // When each address last showed the key; addresses that stop showing it are forgotten.
    QHash<QHostAddress, std::chrono::steady_clock::time_point> keyedAt;

    bool keyedRecently(const QHostAddress& peer, std::chrono::steady_clock::time_point now) const {
        const auto it = keyedAt.constFind(peer);
        return it != keyedAt.cend() && now - *it < limits.keyedPeerMemory;
    }
    void keyShownBy(const QHostAddress& peer) {
        const auto now = limits.clock();
        // Only the key's holders get here, so the table stays small; the stale go now and then.
        if (keyedAt.size() >= 256) keyedAt.removeIf([&](auto it) { return now - it.value() >= limits.keyedPeerMemory; });
        keyedAt.insert(peer, now);
    }
};

namespace {

// One client connection: requests one after the other, each answered before the next is read.
// Bytes are taken from the socket only as far as the request under way needs them, and not at
// all while answers wait unsent, so a peer that floods or never reads holds little memory.
struct Connection : std::enable_shared_from_this<Connection> {
    enum class Wait { none, request, idle, unsent };

    std::shared_ptr<IoHubServer::Serving> serving;
    QPointer<QTcpSocket> socket;
    QHostAddress peer;
    std::chrono::steady_clock::time_point accepted;
    QPointer<QTimer> timer;  // a child of the socket
    Wait waiting = Wait::none;
    QByteArray buffer;
    std::optional<Head> head;  // a POST whose body is still arriving
    bool keyShown = false;
    bool busy = false;
    bool closing = false;
    // Bytes of a refused body still to be read and dropped before the close.
    qint64 discarding = 0;

    const HubServerOptions& limits() const { return serving->limits; }

    // Arms the connection's one timer for what it waits for now; the same wait keeps its start.
    void wait(Wait what) {
        if (!timer || what == waiting) return;
        waiting = what;
        if (what == Wait::none) return timer->stop();
        timer->start(what == Wait::request ? limits().requestTimeout : limits().idleTimeout);
    }

    void onTimeout() {
        if (socket && !busy) socket->abort();
    }

    bool answersPending() const { return socket && socket->bytesToWrite() > limits().maxUnsentBytes; }

    void respond(int status, const QByteArray& body, bool keepAlive) {
        if (!socket) return;
        socket->write(answer(status, body, keepAlive));
        if (!keepAlive) {
            closing = true;
            // The close waits for the answer to go out, but never longer than an idle peer may.
            wait(Wait::unsent);
            socket->disconnectFromHost();
        }
    }

    // Refusals close the connection: a body the client may still send is never read.
    bool refuse(int status) {
        respond(status, {}, false);
        return false;
    }

    // How many more bytes the request under way may still need from the socket.
    qint64 room() const {
        const qint64 want = head ? head->contentLength : maxHeadBytes + 4;
        return std::max<qint64>(0, want - buffer.size());
    }

    // A body too large to take: the answer goes out at once, and the body is read and dropped
    // (never kept) before the close. Closing with it unread would reset the connection, and the
    // terminal, still sending, would lose the answer and take the hub for unreachable. The
    // request's deadline still holds.
    bool refuseBody(qint64 length) {
        if (!socket) return false;
        socket->write(answer(413, {}, false));
        closing = true;
        discarding = length - buffer.size();
        buffer.clear();
        drain();
        return false;
    }

    void drain() {
        while (socket && discarding > 0) {
            const qint64 n = std::min(discarding, socket->bytesAvailable());
            if (n <= 0) return;
            discarding -= socket->read(n).size();
        }
        if (!socket || discarding > 0) return;
        wait(Wait::unsent);
        socket->disconnectFromHost();
    }

    // Takes what the socket holds, as far as needed, and serves the requests it completes.
    void pull() {
        if (discarding > 0) return drain();
        while (socket && !busy && !closing) {
            if (answersPending()) return wait(Wait::unsent);
            const qint64 n = std::min(room(), socket->bytesAvailable());
            if (n > 0) buffer += socket->read(n);
            if (buffer.isEmpty() && !head) return wait(Wait::idle);
            // Part of a request is here: it has its deadline, which more bytes do not move.
            wait(Wait::request);
            if (!step() && n == 0) return;
        }
    }

    // Serves the next request when it is complete; false when more bytes are needed.
    bool step() {
        if (!head) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0 || end > maxHeadBytes) {
                if (end > maxHeadBytes || buffer.size() > maxHeadBytes + 3) return refuse(400);
                return false;
            }
            auto parsed = parseHead(buffer.left(end));
            buffer.remove(0, end + 4);
            if (!parsed) return refuse(400);
            const QList<QByteArray> keys = parsed->values("X-Hub-Key");
            if (keys.size() != 1 || !IoHubServer::sameKey(keys.first(), serving->key)) return refuse(403);
            keyShown = true;
            serving->keyShownBy(peer);
            if (parsed->path != opsPath) return refuse(404);
            if (parsed->method == "GET") {
                if (!parsed->values("Transfer-Encoding").isEmpty() || !parsed->values("Content-Length").isEmpty())
                    parsed->keepAlive = false;  // a body we do not read: no further request on this connection
                start(std::move(*parsed), {});
                return true;
            }
            if (parsed->method != "POST") return refuse(405);
            if (!parsed->values("Transfer-Encoding").isEmpty()) return refuse(400);
            const QList<QByteArray> lengths = parsed->values("Content-Length");
            if (lengths.size() > 1) return refuse(400);
            if (lengths.size() == 1) {
                const auto length = parseLength(lengths.first());
                if (!length) return refuse(400);
                // Checked before the body is read: an oversize body never fills our memory.
                if (*length > limits().maxBodyBytes) return refuseBody(*length);
                parsed->contentLength = *length;
            }
            head = std::move(*parsed);
        }
        if (buffer.size() < head->contentLength) return false;
        QByteArray body = buffer.left(head->contentLength);
        buffer.remove(0, head->contentLength);
        Head h = std::move(*head);
        head.reset();
        start(std::move(h), std::move(body));
        return true;
    }

    void start(Head h, QByteArray body) {
        busy = true;
        wait(Wait::none);
        detach(handle(shared_from_this(), std::move(h), std::move(body)));
    }

    QCoro::Task<QString> identity() const {
        std::shared_ptr<IoHubServer::Serving> s = serving;
        if (s->identity.isEmpty()) s->identity = co_await s->store->identity();
        co_return s->identity;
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
                for (const Json& e : list) {
                    ops.push_back(RelayedOp::fromJson(e));
                    // One the log could never serve back would hold every reader up for good.
                    if (!HubStore::servable(ops.last())) throw JsonTypeError("an operation too large to serve back");
                }
                co_await store->accept(std::move(ops), true);
                // Who took them: a terminal marks them shared only under this hub.
                Json taken = Json::object();
                taken["ok"] = true;
                taken["hub"] = toStd(co_await self->identity());
                out = dumpJson(taken).toUtf8();
            } else {
                bool ok = false;
                qint64 since = QUrlQuery(QString::fromUtf8(h.query)).queryItemValue(QStringLiteral("since")).toLongLong(&ok);
                if (!ok) since = 0;
                const QString identity = co_await self->identity();
                // Read before the page: the page never ends above it unless operations arrived meanwhile.
                const qint64 last = co_await store->highest();
                // Which operation sits at the reader's place: another than the one it read there
                // means this log went back and grew again.
                const QString at = since > 0 ? co_await store->opAt(since) : QString();
                const QList<Json> logged = co_await store->since(since);
                Json page = Json::object();
                page["hub"] = toStd(identity);
                page["last"] = last;
                if (since > 0) page["at"] = toStd(at);
                page["ops"] = Json::array();
                for (const Json& op : logged) page["ops"].push_back(op);
                out = dumpJson(page).toUtf8();
            }
        } catch (const std::exception& e) {
            qWarning().noquote() << "LAN hub: a" << h.method << "request failed:" << e.what();
            status = 400;
            out.clear();
        } catch (...) {
            status = 400;
            out.clear();
        }
        self->busy = false;
        if (!self->socket) co_return;
        const bool keepAlive = status == 200 && h.keepAlive;
        self->respond(status, out, keepAlive);
        if (keepAlive) self->pull();
    }
};

}  // namespace

// Takes each connection as the system hands it over, without the pending list: the hub
// decides at once whether to keep it.
class IoHubServer::Listener : public QTcpServer {
public:
    std::function<void(qintptr)> incoming;

protected:
    void incomingConnection(qintptr descriptor) override { incoming(descriptor); }
};

IoHubServer::IoHubServer(HubServerOptions options) : _options(std::move(options)) {}

IoHubServer::~IoHubServer() { stop(); }

std::optional<QString> IoHubServer::start(const QString& key, HubStore& store) {
    stop();
    // Serving without a key would open the branch's orders to anyone on the network.
    if (key.isEmpty()) return std::nullopt;
    auto server = std::make_unique<Listener>();
    server->setListenBacklogSize(_options.listenBacklog);
    if (!server->listen(_options.bindAddress, _options.port)) return std::nullopt;
    _serving = std::make_shared<Serving>(Serving{key.toUtf8(), &store, _options, {}, {}});
    _server = std::move(server);
    _acceptedThisTurn = 0;
    _server->incoming = [this](qintptr descriptor) { _onIncoming(descriptor); };
    const QList<QHostAddress> addresses = _options.addresses ? _options.addresses() : machineAddresses();
    return lanAddress(addresses) + QLatin1Char(':') + QString::number(_server->serverPort());
}

void IoHubServer::stop() {
    if (!_server) return;
    _server->close();
    for (const auto& weak : _serving->connections)
        if (auto c = weak.lock(); c && c->socket) c->socket->abort();
    _serving->connections.clear();
    _serving.reset();
    _server.reset();
}

namespace {

// Drops a connection that has not shown the key, and frees it now: a flood must not leave
// sockets waiting for the event loop.
void drop(const std::shared_ptr<Connection>& c) {
    c->closing = true;
    QTcpSocket* socket = c->socket;
    socket->abort();
    delete socket;  // never inside one of its own signals: this runs from the listener's
}

// Makes room for one more connection from `peer`. The connection dropped has not shown the key;
// it comes from `peer` when that address is at its own limit. Addresses that never showed the key
// (or not recently) go before those that did; then connections older than the grace period; then
// the address holding the most; then the oldest. False when there is none to drop.
bool makeRoom(IoHubServer::Serving& serving, const QHostAddress& peer, std::chrono::steady_clock::time_point now) {
    auto& connections = serving.connections;
    const HubServerOptions& limits = serving.limits;
    // A closing connection still holds its socket until the close is done: it still counts.
    connections.remove_if([](const std::weak_ptr<Connection>& w) {
        const auto c = w.lock();
        return !c || !c->socket || c->socket->state() == QAbstractSocket::UnconnectedState;
    });
    QHash<QHostAddress, int> held;
    for (const auto& w : connections) ++held[w.lock()->peer];
    const bool peerFull = held.value(peer) >= limits.maxConnectionsPerPeer;
    if (!peerFull && std::ssize(connections) < limits.maxConnections) return true;
    struct Rank {
        bool keyed;
        bool young;
        int held;
        // Whether a connection of this rank goes before one of `other`'s; on a tie the older goes.
        bool before(const Rank& other) const {
            if (keyed != other.keyed) return !keyed;
            if (young != other.young) return !young;
            return held > other.held;
        }
    };
    auto victim = connections.end();
    Rank victimRank{};
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        const auto c = it->lock();
        if (c->keyShown || (peerFull && c->peer != peer)) continue;
        const Rank rank{serving.keyedRecently(c->peer, now), now - c->accepted < limits.evictionGrace, held.value(c->peer)};
        if (victim != connections.end() && !rank.before(victimRank)) continue;
        victim = it;
        victimRank = rank;
    }
    if (victim == connections.end()) return false;
    const auto c = victim->lock();
    connections.erase(victim);
    drop(c);
    return true;
}

}  // namespace

void IoHubServer::_onIncoming(qintptr descriptor) {
    auto* socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Enough for this turn: Qt's accept loop ends before the next accept, and the queue is
    // taken up again once the events waiting meanwhile have been handled.
    if (++_acceptedThisTurn >= _options.acceptsPerTurn && _server->maxPendingConnections() > 0) {
        _server->setMaxPendingConnections(0);
        _server->pauseAccepting();
        QTimer::singleShot(0, _server.get(), [this] { _nextTurn(); });
    }
    const QHostAddress peer = socket->peerAddress();
    if (!makeRoom(*_serving, peer, _options.clock())) {
        qWarning().noquote() << "LAN hub: refused a connection from" << peer.toString() << "(too many open)";
        socket->abort();
        delete socket;
        return;
    }
    // The socket owns the connection through its handlers and is deleted once it closes.
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Qt reads from the network only as far as this; the rest waits in the system's buffers.
    socket->setReadBufferSize(maxHeadBytes + 4);
    auto conn = std::make_shared<Connection>();
    conn->serving = _serving;
    conn->socket = socket;
    conn->peer = peer;
    conn->accepted = _options.clock();
    conn->timer = new QTimer(socket);
    conn->timer->setSingleShot(true);
    _serving->connections.push_back(conn);
    std::weak_ptr<Connection> weak = conn;
    QObject::connect(conn->timer, &QTimer::timeout, socket, [weak] {
        if (auto c = weak.lock()) c->onTimeout();
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [conn] { conn->pull(); });
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [weak] {
        auto c = weak.lock();
        if (!c || c->busy || c->closing) return;
        // Progress while answers wait: their wait starts again, and reading resumes below the bound.
        if (c->waiting == Connection::Wait::unsent) c->waiting = Connection::Wait::none;
        c->pull();
    });
    // The first request must arrive whole within the request time from the accept.
    conn->wait(Connection::Wait::request);
}

void IoHubServer::_nextTurn() {
    if (!_server) return;
    _acceptedThisTurn = 0;
    _server->setMaxPendingConnections(30);
    _server->resumeAccepting();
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
