#pragma once

#include "core/domain/ulid.h"
#include "core/util/json.h"

#include <QDateTime>
#include <QString>

namespace qv::db {
class Tx;
}

namespace qv {

// Records outbox operations inside the caller's transaction, so a change and its operation commit
// or roll back together. The payload is written compact with its keys in the order given.
class Outbox {
public:
    explicit Outbox(IdGenerator ids = Ulid::generator()) : _ids(std::move(ids)) {}

    // Inserts one pending operation with a fresh op id and `createdAt` as its recording time.
    // Returns the op id.
    QString enqueue(db::Tx& tx, const QString& type, const QString& aggregateId, const Json& payload,
                    const QDateTime& createdAt) const;

    const IdGenerator& ids() const { return _ids; }

private:
    IdGenerator _ids;
};

}  // namespace qv
