#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

namespace qv::test {

// A network receipt printer on 127.0.0.1 that records the bytes of every connection.
// Modes: records what it gets; refuses connections; never answers a connection attempt;
// accepts connections and never reads from them.
class FakePrinter : public QObject {
    Q_OBJECT
public:
    enum class Mode { Record, Refuse, NeverAnswer, AcceptNoRead };

    explicit FakePrinter(Mode mode = Mode::Record, QObject* parent = nullptr);
    ~FakePrinter() override;

    quint16 port() const { return _port; }
    // The bytes of each connection the peer has closed, in order of closing.
    const QList<QByteArray>& jobs() const { return _jobs; }
    int connectionsAccepted() const { return _accepted; }
    // The most connections that were open at the same time.
    int mostAtOnce() const { return _mostAtOnce; }
    // A refusing printer starts listening on its port and records from then on.
    void switchOn();

private:
    void onNewConnection();

    Mode _mode;
    QTcpServer _server;
    quint16 _port = 0;
    int _stuckListener = -1;
    QList<int> _fillers;
    QList<QByteArray> _jobs;
    int _accepted = 0;
    int _open = 0;
    int _mostAtOnce = 0;
};

}  // namespace qv::test
