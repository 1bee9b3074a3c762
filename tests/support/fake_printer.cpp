/*
 * Plays a network printer on a loopback port that the system picks, with a raw socket for the mode
 * that leaves connection attempts hanging and a Qt server for the others. A recorded connection
 * becomes a job once the peer closes it, so the event loop has to run until then. Switching on
 * reuses the port of a refusing printer.
 */
#include "fake_printer.h"

#include <QTcpSocket>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace qv::test {

namespace {

sockaddr_in loopback(quint16 port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

}  // namespace

FakePrinter::FakePrinter(Mode mode, QObject* parent) : QObject(parent), _mode(mode) {
    if (mode == Mode::NeverAnswer) {
        // A listener with a full accept queue drops further connection attempts silently, so
        // they neither connect nor fail.
        _stuckListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(0);
        if (::bind(_stuckListener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(_stuckListener, 0) != 0)
            throw std::runtime_error("cannot listen");
        socklen_t len = sizeof a;
        ::getsockname(_stuckListener, reinterpret_cast<sockaddr*>(&a), &len);
        _port = ntohs(a.sin_port);
        // A backlog of 0 still leaves some room in the queue, so a few connections that are never
        // accepted fill it. They are non-blocking, because one that finds no room would hang this
        // constructor.
        for (int i = 0; i < 3; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
            sockaddr_in to = loopback(_port);
            ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
            _fillers << fd;
        }
        return;
    }
    if (!_server.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("cannot listen");
    _port = _server.serverPort();
    if (mode == Mode::Refuse) {
        _server.close();  // nothing listens on the port any more: connections are refused
        return;
    }
    connect(&_server, &QTcpServer::newConnection, this, &FakePrinter::onNewConnection);
}

FakePrinter::~FakePrinter() {
    for (int fd : std::as_const(_fillers)) ::close(fd);
    if (_stuckListener >= 0) ::close(_stuckListener);
}

// Does nothing unless the printer refuses, so a second call cannot connect the signal twice.
void FakePrinter::switchOn() {
    if (_mode != Mode::Refuse) return;
    _mode = Mode::Record;
    if (!_server.listen(QHostAddress::LocalHost, _port)) throw std::runtime_error("cannot listen again");
    connect(&_server, &QTcpServer::newConnection, this, &FakePrinter::onNewConnection);
}

void FakePrinter::onNewConnection() {
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
        ++_accepted;
        _mostAtOnce = std::max(_mostAtOnce, ++_open);
        socket->setParent(this);
        if (_mode == Mode::AcceptNoRead) {
            // Take in almost nothing, so the sender's buffers fill up and its writes stall.
            socket->setReadBufferSize(1);
            const int small = 4096;
            ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            continue;
        }
        auto* buffer = new QByteArray;
        connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer] { *buffer += socket->readAll(); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket, buffer] {
            // The last bytes may come in together with the close, so they are read before the job
            // is stored; a connection without bytes adds an empty job.
            --_open;
            *buffer += socket->readAll();
            _jobs << *buffer;
            delete buffer;
            socket->deleteLater();
        });
    }
}

}  // namespace qv::test
