#pragma once

// A TCP relay on 127.0.0.1 in front of another local server that carries at most a given number
// of bytes per second in each direction, as a slow or crowded wireless link does.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

namespace qv::test {

class ThrottledRelay : public QObject {
    Q_OBJECT
public:
    ThrottledRelay(quint16 targetPort, qint64 bytesPerSecond, QObject* parent = nullptr);
    ~ThrottledRelay() override;

    // "127.0.0.1:<port>"
    QString address() const;
    // Bytes carried so far from clients to the server.
    qint64 carriedUp() const { return _carriedUp; }

private:
    struct Pair {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> target;
        bool clientGone = false;
        bool targetGone = false;
    };
    void _onNewConnection();
    void _tick();

    quint16 _targetPort;
    qint64 _rate;
    QTcpServer _server;
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _lastTick = 0;
    qint64 _carriedUp = 0;
    QList<Pair> _pairs;
};

}  // namespace qv::test
