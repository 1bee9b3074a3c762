#pragma once

// A TCP relay on 127.0.0.1 in front of another local server, which can go down and come back on
// the same port: while down, every connection attempt is refused and open connections are cut,
// as when the restaurant's server machine is off.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

namespace qv::test {

class SwitchableRelay : public QObject {
    Q_OBJECT
public:
    explicit SwitchableRelay(quint16 targetPort, QObject* parent = nullptr);
    ~SwitchableRelay() override;

    quint16 port() const { return _port; }
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;
    bool isUp() const { return _server.isListening(); }

    // Stops listening and cuts every relayed connection.
    void goDown();
    // Listens again on the same port.
    void comeBack();

private:
    struct Pair {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> target;
    };
    void _onNewConnection();

    quint16 _targetPort;
    quint16 _port = 0;
    QTcpServer _server;
    QList<Pair> _pairs;
};

}  // namespace qv::test
