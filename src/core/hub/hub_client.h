#pragma once

#include "core/hub/relayed_op.h"
#include "core/util/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace qv {

// One page of a hub's log and the identity of the hub that keeps it: the numbers of one hub
// mean nothing in another's log, while the same hub may come back under a new address.
struct HubPage {
    // Empty when the hub does not tell it.
    QString hub;
    // The highest number in the hub's log when it answered; none when the hub does not tell it.
    // A terminal whose place is beyond it reads a log that went back (a file restored from a copy).
    std::optional<qint64> last;
    // The id of the operation the hub holds at the number asked after, empty when it holds none
    // there; none when the hub does not tell it. Another id than the one the terminal read there
    // means a log that went back and grew again.
    std::optional<QString> at;
    QList<Json> ops;
};

// The terminal's side of the LAN hub protocol. Every failure of the exchange with the hub is a
// HubException; an empty key is refused before anything is sent.
class HubClient {
public:
    virtual ~HubClient() = default;

    // The hub's logged operations after `since` (at most one page). Each element is an object
    // with an integer "seq"; an answer of any other shape is a HubException.
    virtual QCoro::Task<HubPage> fetch(QString address, QString key, qint64 since) = 0;
    // Completes when the hub has taken the operations; gives the identity of the hub that took
    // them, empty when it does not tell it.
    virtual QCoro::Task<QString> send(QString address, QString key, QList<RelayedOp> ops) = 0;
};

}  // namespace qv
