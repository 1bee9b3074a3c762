#pragma once

#include "core/util/json.h"

#include <QString>

#include <optional>

namespace qv::db {
class Tx;
}

namespace qv {

class PullLogoPlan;

// The branch's reference lists and configuration from a pull answer: each list that is present
// replaces its table, each setting that is present replaces its row. Runs inside the pull's
// transaction, after the orders and before the cursor.
class PullSmallLists {
public:
    // Returns the LAN hub key when the answer carries one; it belongs in the secure store, which
    // the caller writes once the transaction has committed.
    static std::optional<QString> replace(db::Tx& tx, const Json& answer, const PullLogoPlan& logos);

private:
    // "user_id" of the stored session, nothing without a session or without the key.
    static std::optional<qint64> currentUserId(db::Tx& tx);
    static void replaceDeliveries(db::Tx& tx, const Json& list);
    static void replaceModifierGroups(db::Tx& tx, const Json& list);
    static void replaceInvoiceRange(db::Tx& tx, const Json& value);
    static void replaceOpenShift(db::Tx& tx, const Json& value, qint64 userId);
};

}  // namespace qv
