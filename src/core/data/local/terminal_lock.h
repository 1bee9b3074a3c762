#pragma once

#include "core/async/own_error.h"

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace qv::db {

class FileLock;

// This terminal's lock could not be taken, so nothing makes sure that one program runs on it;
// the sentence says why.
class TerminalLockUnavailable : public OwnError {
public:
    using OwnError::OwnError;
};

// One program per terminal. The first start on a database file locks a file beside it; the
// operating system holds the lock until the process ends, however it ends, so a start after a
// crash or a kill always gets it. The holder listens on a local socket named after the database
// file, reachable by its own user alone, for one request only: to bring its window forward.
class TerminalLock : public QObject {
    Q_OBJECT
public:
    ~TerminalLock() override;

    // The lock for `databaseFile`, or nothing when another process holds it. Throws
    // `TerminalLockUnavailable` when the lock cannot be taken at all (the lock file cannot be made
    // or opened): the program must not run then, as it could run twice.
    static std::unique_ptr<TerminalLock> take(const QString& databaseFile);

    // Asks the process that holds `databaseFile` to bring its window forward and waits for its
    // answer; false when it did not answer (nobody holds the file, or it turned the request away).
    static bool askHolderToComeForward(const QString& databaseFile);

    // The lock file beside the database file.
    static QString lockFileOf(const QString& databaseFile);
    // The holder's local socket, named after the database file's absolute path so that two
    // terminals' files on one machine never meet.
    static QString socketNameOf(const QString& databaseFile);

signals:
    // A later start on the same file asked for this program's window.
    void comeForwardAsked();

private:
    TerminalLock() = default;
    void listen(const QString& databaseFile);

    std::unique_ptr<FileLock> _lock;
    QLocalServer* _server = nullptr;
};

}  // namespace qv::db
