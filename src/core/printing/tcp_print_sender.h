#pragma once

#include "core/printing/socket_control.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class QSocketNotifier;
class QTcpSocket;

namespace qv {

// One delivery of raw bytes to a network printer: connect, write everything, end the stream and
// wait until the printer has acknowledged every byte. Emits `finished` once, on the event loop,
// with `error()` set when the delivery failed; a failed delivery is reset, so the kernel never
// hands the rest of the ticket over later.
class TcpPrintSender : public QObject {
    Q_OBJECT
public:
    // `writeTimeoutMs` is how long the printer may take no bytes at all; `closeWaitMs` how long a
    // printer that took everything is given to close its end before the delivery counts anyway.
    TcpPrintSender(QString host, int port, QByteArray bytes, int connectTimeoutMs, int writeTimeoutMs,
                   int closeWaitMs, QObject* parent = nullptr);
    ~TcpPrintSender() override;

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
    void writeMore();
    void readIncoming();
    void checkDelivery();
    void succeed();
    void fail(const QString& text);
    void release(bool discard);

    QString _host;
    int _port;
    QByteArray _bytes;
    int _connectTimeoutMs;
    int _writeTimeoutMs;
    int _closeWaitMs;
    QTcpSocket* _socket = nullptr;  // only while connecting
    sockets::Native _handle = sockets::kInvalid;
    QSocketNotifier* _readable = nullptr;
    QSocketNotifier* _writable = nullptr;
    QTimer _timer;      // the connect time-out, then the time-out for a printer that takes nothing
    QTimer _poll;       // acknowledgements raise no event: asked for after the last byte
    QTimer _closeWait;
    long long _written = 0;
    std::optional<long long> _unacknowledged;
    bool _connected = false;
    bool _sentAll = false;
    bool _peerClosed = false;
    bool _finished = false;
    std::optional<QString> _error;
};

}  // namespace qv
