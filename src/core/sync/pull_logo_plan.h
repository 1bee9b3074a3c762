#pragma once

#include "core/async/lifetime.h"
#include "core/data/remote/sync_api.h"
#include "core/util/json.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace qv::db {
class Tx;
}

namespace qv {

// What a pull does to the stored print logos, settled before its transaction opens so that the
// transaction never waits on a download.
class PullLogoPlan {
public:
    enum class Action {
        Keep,    // same version, no brand, or a download failed: the stored logos stay
        Remove,  // the brand has no logo version
        Store,   // both logos of a new version were downloaded
    };

    // Compares the answer's brand logo version with the stored one and downloads both logos
    // when it changed. Never fails. `alive` tells whether the caller, and the `api` it lent, are
    // still there after a download: without them it keeps the stored logos and returns.
    static QCoro::Task<PullLogoPlan> prepare(SyncApi& api, const Json& answer, std::optional<QString> storedVersion,
                                             Lifetime::Alive alive);

    // Writes the plan's settings inside the pull's transaction.
    void apply(db::Tx& tx) const;

    Action action() const { return _action; }

private:
    Action _action = Action::Keep;
    QString _logo58;  // Base64
    QString _logo80;  // Base64
    QString _version;
};

}  // namespace qv
