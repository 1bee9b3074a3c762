#pragma once

// A network receipt printer on 127.0.0.1 that can stop reading for a while (paper out, cover
// open) and then go on: while stopped it accepts connections and leaves their bytes unread in
// the socket; once it reads again it takes in what waited. It records the bytes of every
// connection once the peer has closed it and everything is read.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

namespace qv::test {

class StoppablePrinter : public QObject {
    Q_OBJECT
public:
    explicit StoppablePrinter(QObject* parent = nullptr);
    ~StoppablePrinter() override;

    quint16 port() const { return _server.serverPort(); }
    const QList<QByteArray>& jobs() const { return _jobs; }
    // Connections accepted so far.
    int connectionsAccepted() const { return _accepted; }

    void stopReading() { _reading = false; }
    void resumeReading();

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray bytes;
        bool peerClosed = false;
    };
    void _read(Connection& c);
    void _finishIfDone(QTcpSocket* socket);

    QTcpServer _server;
    QHash<QTcpSocket*, Connection> _connections;
    QList<QByteArray> _jobs;
    bool _reading = true;
    int _accepted = 0;
};

}  // namespace qv::test
