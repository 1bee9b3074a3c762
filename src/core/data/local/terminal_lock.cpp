#include "core/data/local/terminal_lock.h"

#include "core/data/local/file_lock.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace qv::db {

namespace {

// The one request the socket takes, and the holder's answer once it acted on it.
const QByteArray comeForward = QByteArrayLiteral("raise\n");
const QByteArray cameForward = QByteArrayLiteral("ok\n");
constexpr int maxOpenRequests = 8;
constexpr int answerWaitMs = 2000;

QString lockProblemText(FileLock::Problem problem) {
    switch (problem) {
    case FileLock::Problem::folder: return QStringLiteral("en el lugar de su archivo de bloqueo hay una carpeta");
    case FileLock::Problem::notAllowed:
        return QStringLiteral("este usuario no tiene permiso para abrir su archivo de bloqueo");
    case FileLock::Problem::none:
    case FileLock::Problem::other: break;
    }
    return QStringLiteral("su archivo de bloqueo no se pudo abrir");
}

}  // namespace

QString TerminalLock::socketNameOf(const QString& databaseFile) {
    QString path = QFileInfo(databaseFile).absoluteFilePath();
#ifdef Q_OS_WIN
    path = path.toLower();  // one file, whatever the case it was named in
#endif
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("quenvira-") + QString::fromLatin1(digest);
}

TerminalLock::~TerminalLock() = default;

QString TerminalLock::lockFileOf(const QString& databaseFile) { return databaseFile + QStringLiteral(".lock"); }

std::unique_ptr<TerminalLock> TerminalLock::take(const QString& databaseFile) {
    std::unique_ptr<TerminalLock> held(new TerminalLock());
    QDir().mkpath(QFileInfo(databaseFile).absolutePath());
    const QString lockFile = lockFileOf(databaseFile);
#ifdef Q_OS_WIN
    const std::filesystem::path native(QDir::toNativeSeparators(lockFile).toStdWString());
#else
    const std::filesystem::path native(QFile::encodeName(lockFile).toStdString());
#endif
    FileLock::Attempt attempt = FileLock::take(native);
    if (attempt.heldElsewhere) return nullptr;
    if (!attempt.lock) {
        // Without the lock a second copy could run on the same file and print every ticket again.
        qWarning().noquote() << "Cannot lock" << lockFile << "(" << QString::fromStdString(attempt.error)
                             << "); the program does not start";
        throw TerminalLockUnavailable(
            QStringLiteral("No se pudo asegurar que Quenvira corra una sola vez en este terminal: %1.")
                .arg(lockProblemText(attempt.problem)));
    }
    held->_lock = std::move(attempt.lock);
    held->listen(databaseFile);
    return held;
}

void TerminalLock::listen(const QString& databaseFile) {
    const QString name = socketNameOf(databaseFile);
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    _server->setMaxPendingConnections(maxOpenRequests);
    if (!_server->listen(name)) {
        // A socket left by a holder that was killed: the lock says nobody serves it any more.
        QLocalServer::removeServer(name);
        if (!_server->listen(name)) {
            qWarning().noquote() << "The program's window cannot be asked forward:" << _server->errorString();
            return;
        }
    }
    connect(_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = _server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (_server->findChildren<QLocalSocket*>().size() > maxOpenRequests) {
                socket->abort();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Nothing but the one request is taken; anything else closes the connection.
                const QByteArray got = socket->peek(comeForward.size() + 1);
                if (got.size() < comeForward.size() && comeForward.startsWith(got)) return;  // more to come
                socket->readAll();
                if (got == comeForward) {
                    emit comeForwardAsked();
                    socket->write(cameForward);
                }
                socket->disconnectFromServer();
            });
        }
    });
}

bool TerminalLock::askHolderToComeForward(const QString& databaseFile) {
    QLocalSocket socket;
    socket.connectToServer(socketNameOf(databaseFile));
    if (!socket.waitForConnected(answerWaitMs)) return false;
    socket.write(comeForward);
    if (!socket.waitForBytesWritten(answerWaitMs)) return false;
    // Taking the bytes is not acting on them: a holder that has all the connections it takes
    // closes this one unread.
    QByteArray answer;
    while (answer.size() < cameForward.size()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(answerWaitMs)) break;
        answer += socket.read(cameForward.size() - answer.size());
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(answerWaitMs);
    return answer == cameForward;
}

}  // namespace qv::db
