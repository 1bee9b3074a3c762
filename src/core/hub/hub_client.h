#pragma once

#include "core/hub/relayed_op.h"
#include "core/util/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace qv {

// The terminal's side of the LAN hub protocol. Every failure of the exchange with the hub is a
// HubException; an empty key is refused before anything is sent.
// One page of a hub's log and the identity of the hub that keeps it: the numbers of one hub
// mean nothing in another's log, while the same hub may come back under a new address.
struct HubPage {
    // Empty when the hub does not tell it.
    QString hub;
    QList<Json> ops;
};

class HubClient {
public:
    virtual ~HubClient() = default;

    // The hub's logged operations after `since` (at most one page). Each element is an object
    // with an integer "seq"; an answer of any other shape is a HubException.
    virtual QCoro::Task<HubPage> fetch(QString address, QString key, qint64 since) = 0;
    // Completes when the hub has taken the operations.
    virtual QCoro::Task<void> send(QString address, QString key, QList<RelayedOp> ops) = 0;
};

}  // namespace qv
