#pragma once

#include "core/hub/hub_server.h"

#include <QByteArray>

#include <memory>

class QTcpServer;

namespace qv {

// The hub over a small HTTP/1.1 server of our own on QTcpServer, so the key, the path and the
// method are checked, and a body's declared size refused, before any body is read.
class IoHubServer : public HubServer {
public:
    explicit IoHubServer(HubServerOptions options = {});
    ~IoHubServer() override;

    std::optional<QString> start(const QString& key, HubStore& store) override;
    void stop() override;
    bool isServing() const override { return _server != nullptr; }

    // The first IPv4 address that is neither loopback nor link-local, else "127.0.0.1".
    static QString lanAddress(const QList<QHostAddress>& addresses);
    // The machine's IPv4 addresses in interface order.
    static QList<QHostAddress> machineAddresses();
    // Compares in a time that depends only on the length of `given`, never on where it differs.
    static bool sameKey(const QByteArray& given, const QByteArray& key);

    struct Serving;

private:
    class Listener;
    void _onIncoming(qintptr descriptor);
    void _nextTurn();

    HubServerOptions _options;
    std::unique_ptr<Listener> _server;
    std::shared_ptr<Serving> _serving;
    int _acceptedThisTurn = 0;
};

}  // namespace qv
