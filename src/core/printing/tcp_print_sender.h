#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class QTcpSocket;

namespace qv {

// One delivery of raw bytes to a network printer: connect, write everything, close. Emits
// `finished` once, on the event loop, with `error()` set when the delivery failed.
class TcpPrintSender : public QObject {
    Q_OBJECT
public:
    TcpPrintSender(QString host, int port, QByteArray bytes, int connectTimeoutMs, int writeTimeoutMs,
                   QObject* parent = nullptr);

    // Starts on the next turn of the event loop.
    void start();

    bool isFinished() const { return _finished; }
    // The socket layer's text of the failure; nothing after a delivery.
    const std::optional<QString>& error() const { return _error; }

signals:
    void finished();

private:
    void begin();
    void onConnected();
    void onBytesWritten();
    void onDisconnected();
    void onSocketError();
    void close();
    void succeed();
    void fail(const QString& text);

    QString _host;
    int _port;
    QByteArray _bytes;
    int _connectTimeoutMs;
    int _writeTimeoutMs;
    QTcpSocket* _socket = nullptr;
    QTimer _timer;
    bool _closing = false;
    bool _finished = false;
    std::optional<QString> _error;
};

}  // namespace qv
