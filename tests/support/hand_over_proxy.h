#pragma once

// An HTTP proxy on 127.0.0.1 standing for one hub address that two tills answer at during a
// hand-over: each request goes whole to the port that the route picks by the request's number
// (from 0), on a connection of its own, and its answer comes back whole to the client.

#include <QObject>
#include <QTcpServer>

#include <functional>

namespace qv::test {

class HandOverProxy : public QObject {
    Q_OBJECT
public:
    using Route = std::function<quint16(int request)>;

    explicit HandOverProxy(Route route, QObject* parent = nullptr);

    // "127.0.0.1:<port>", as a pull would give a hub's address.
    QString address() const;
    void setRoute(Route route) { _route = std::move(route); }
    int requests() const { return _requests; }

private:
    void _onNewConnection();

    Route _route;
    QTcpServer _server;
    int _requests = 0;
};

}  // namespace qv::test
