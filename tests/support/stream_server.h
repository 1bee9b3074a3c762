#pragma once

// An HTTP server on 127.0.0.1 with a free port that writes one scripted answer per request in
// pieces on a timer: a server that trickles its answer, or streams more than it declares.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace qv::test {

class StreamServer : public QObject {
    Q_OBJECT
public:
    struct Script {
        QByteArray head;         // status line and headers, blank line included; sent at once
        QByteArray piece;        // then this, `pieces` times, one every `intervalMs`
        int pieces = 0;
        int intervalMs = 0;
        bool closeAtEnd = true;  // the connection is closed after the last piece
    };

    explicit StreamServer(QObject* parent = nullptr);
    ~StreamServer() override;

    // "http://127.0.0.1:<port><path>"
    QString url(const QString& path) const;
    void setScript(Script script) { _script = std::move(script); }

    int requestCount() const { return _requests; }
    // Body bytes handed to the socket so far (pieces only).
    qint64 piecesWritten() const { return _written; }
    int openConnections() const;

    // A head with the given status and headers (each "Name: value").
    static QByteArray head(int status, const QList<QByteArray>& headers);

private:
    void _onNewConnection();
    void _start(QTcpSocket* socket);

    QTcpServer* _server = nullptr;
    Script _script;
    int _requests = 0;
    qint64 _written = 0;
    QList<QPointer<QTcpSocket>> _sockets;
};

}  // namespace qv::test
