#pragma once

// The push side of the staff server double as a real server behaves: each op_id is applied once;
// an op_id sent again is answered "aplicada" again without being applied a second time. Install
// it on a StaffServer; it records every operation it applied, in order.

#include "core/util/json.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace qv::test {

class StaffServer;

class PushLedger {
public:
    // Takes over "POST /api/v1/staff/sync/push" of `server`; the ledger must outlive its use.
    explicit PushLedger(StaffServer& server);

    // The operations applied, in the order applied (the elements as they arrived).
    const QList<Json>& applied() const { return _applied; }
    QStringList appliedIds() const;
    // Push requests received, answered or not.
    int requests() const { return _requests; }

    // The server rejects this op_id with `error` (or with no error text).
    void reject(const QString& opId, std::optional<QString> error);
    // The next request is applied, then the connection drops before any answer.
    void dropNextReply() { _dropNext = true; }
    // Every answer leaves out the last `count` operations of the request (they are not applied).
    void leaveUnanswered(int count) { _leaveUnanswered = count; }
    // Every answer names op ids the request did not carry.
    void answerWithForeignIds(bool on) { _foreignIds = on; }

private:
    QList<Json> _applied;
    QSet<QString> _appliedIds;
    QHash<QString, std::optional<QString>> _rejections;
    int _requests = 0;
    bool _dropNext = false;
    int _leaveUnanswered = 0;
    bool _foreignIds = false;
};

}  // namespace qv::test
