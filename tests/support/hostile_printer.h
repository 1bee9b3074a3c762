#pragma once

// A network printer on 127.0.0.1 that misbehaves on plain sockets, with a receive buffer of
// about 4 KB so that the sender's bytes pile up on the sender's side: it reads nothing (paper
// out, cover open), reads one byte per tick, reads a given number of bytes per tick, resets the
// connection after reading a given number of bytes, shuts its reading side after a given number of
// bytes (and leaves the connection open), reads the whole ticket and then resets the connection
// instead of closing it, or streams bytes back while it reads nothing. Any of them can be told to read
// everything again, which shows what its kernel still held for it.

#include <QByteArray>
#include <QList>
#include <QObject>

#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace qv::test {

class HostilePrinter : public QObject {
    Q_OBJECT
public:
    enum class Mode { ReadNothing, Trickle, Chunks, ResetAfter, StopReadingAfter, ReadAllThenReset, TalkBack };

    // `amount`: bytes read per tick (Chunks), bytes read before the reset (ResetAfter) or before
    // the reading side is shut (StopReadingAfter), or bytes streamed back (TalkBack). `tickMs`: the pace of Trickle and Chunks.
    explicit HostilePrinter(Mode mode, long long amount = 0, int tickMs = 1000, QObject* parent = nullptr);
    ~HostilePrinter() override;

    quint16 port() const { return _port; }
    int connectionsAccepted() const { return int(_connections.size()); }
    // What each connection delivered so far, in order of accepting.
    QList<QByteArray> received() const;
    // Whether the sender ended connection `index`, and whether it did so with a reset.
    bool ended(int index) const;
    bool endedWithReset(int index) const;
    // Bytes streamed back on connection `index`.
    long long talked(int index) const;
    // Bytes the kernel holds for connection `index` that the printer has not read yet.
    long long waiting(int index) const;

    // From now on reads whatever arrives, to the end of each connection.
    void readEverything();

private:
    struct Connection;
    void accept();
    void readFrom(Connection& c, long long limit);
    void talk(Connection& c);
    void closeConnection(Connection& c, bool reset);

    Mode _mode;
    long long _amount;
    int _tickMs;
    int _listener = -1;
    quint16 _port = 0;
    QSocketNotifier* _accepting = nullptr;
    std::vector<std::unique_ptr<Connection>> _connections;
    bool _readingAll = false;
};

}  // namespace qv::test
