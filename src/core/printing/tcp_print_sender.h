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

// One delivery of raw bytes to a network printer: connect, write everything, wait until the
// printer has acknowledged every byte, then end the stream. Emits `finished` once, on the event loop,
// with `failure()` set when the delivery failed; a failed delivery is reset, so the kernel never
// hands the rest of the ticket over later.
class TcpPrintSender : public QObject {
    Q_OBJECT
public:
    enum class Cause { InvalidPort, NotFound, Refused, Unreachable, ConnectTimedOut, StoppedReading, Broken, Other };
    struct Failure {
        Cause cause = Cause::Other;
        QString detail;  // the socket layer's own text, for the log
        bool connected = false;  // the printer had taken the connection
    };

    // `writeTimeoutMs` is how long the printer may acknowledge no byte at all (twice that once it
    // has shown that it reads, below); `closeWaitMs` how long a printer that took everything is
    // given to close its end before the delivery counts anyway.
    TcpPrintSender(QString host, int port, QByteArray bytes, int connectTimeoutMs, int writeTimeoutMs,
                   int closeWaitMs, QObject* parent = nullptr);
    ~TcpPrintSender() override;

    // Starts on the next turn of the event loop.
    void start();

    bool isFinished() const { return _finished; }
    // Why the delivery failed; nothing after a delivery.
    const std::optional<Failure>& failure() const { return _failure; }

signals:
    void finished();

private:
    void begin();
    void onConnected();
    void writeMore();
    void readIncoming();
    void checkProgress();
    void connectionFailed(int error);
    bool everyByteAcknowledged();
    void succeed();
    void fail(Cause cause, const QString& detail);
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
    QTimer _timer;  // the connect time-out, then the time-out for a printer that acknowledges nothing
    QTimer _poll;   // acknowledgements raise no event: they are asked for while the ticket is out
    QTimer _closeWait;
    long long _written = 0;
    // Bytes the printer had acknowledged when last asked, and whether the platform can tell at all.
    long long _acknowledged = 0;
    bool _canTell = false;
    // Polls in a row without a new acknowledgement while bytes were out.
    int _stalledPolls = 0;
    // The printer made room after its buffer had been full: it reads, however slowly.
    bool _reads = false;
    bool _connected = false;
    bool _sentAll = false;
    bool _streamEnded = false;
    bool _peerClosed = false;
    bool _finished = false;
    std::optional<Failure> _failure;
};

}  // namespace qv
