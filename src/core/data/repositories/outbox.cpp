/*
 * Writes an operation as an outbox row through the caller's transaction, with its payload
 * serialised to JSON text.
 */
#include "core/data/repositories/outbox.h"

#include "core/data/local/app_database.h"

namespace qv {

QString Outbox::enqueue(db::Tx& tx, const QString& type, const QString& aggregateId, const Json& payload,
                        const QDateTime& createdAt) const {
    // Equal arguments still give separate rows, since the id is drawn anew and nothing here looks
    // for duplicates.
    const QString opId = _ids();
    tx.insert(tx.db().outboxOps(), db::OutboxOpsCompanion::insert({
                                       .opId = opId,
                                       .type = type,
                                       .aggregateId = aggregateId,
                                       .payload = dumpJson(payload),
                                       .createdAt = createdAt,
                                   }));
    return opId;
}

}  // namespace qv
