#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace qv {

// Makes the ids of records created on this terminal. Must be safe to call from the database worker.
using IdGenerator = std::function<QString()>;

// Lower-case ULIDs: 48 bits of Unix milliseconds and 80 random bits from the system's
// cryptographic source, drawn afresh for every id.
class Ulid {
public:
    Ulid() = delete;

    static QString generate();  // thread-safe
    static QString fromParts(qint64 unixMillis, const QByteArray& random10);
    static IdGenerator generator() { return &Ulid::generate; }
    // The millisecond time of a well-formed ULID, or -1.
    static qint64 timeOf(const QString& ulid);
};

}  // namespace qv
