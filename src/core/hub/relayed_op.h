#pragma once

#include "core/util/json.h"

#include <QString>
#include <QStringList>

namespace qv {

// An outbox operation as terminals exchange it over the LAN hub, with the terminal code of the
// terminal that recorded it.
struct RelayedOp {
    QString opId;
    QString type;
    QString aggregateId;
    Json payload = Json::object();
    QString origin;

    // "op_id", "type", "aggregate_id", "payload", "origin", in that order.
    Json toJson() const;
    // The first three keys must be texts and "payload" an object (JsonTypeError otherwise);
    // a missing or null "origin" gives the empty text.
    static RelayedOp fromJson(const Json& j);

    bool operator==(const RelayedOp&) const = default;
};

// The nine operation types shared over the LAN; all others reach other terminals only through
// the server.
const QStringList& relayedKinds();
bool isRelayedKind(const QString& type);

}  // namespace qv
