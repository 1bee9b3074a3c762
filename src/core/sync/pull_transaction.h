#pragma once

#include "core/util/json.h"

#include <QSet>
#include <QString>

#include <optional>

namespace qv::db {
class Tx;
}

namespace qv {

class PullLogoPlan;

// What a committed pull leaves for the engine to finish outside the transaction.
struct PullOutcome {
    // Entries of "categories", "products", "tables" and "orders" together.
    int count = 0;
    // The LAN hub key from the answer, for the secure store.
    std::optional<QString> hubKey;
};

// The body of the pull's one transaction: catalogue, tables and orders with the local-work
// protection, then the reference lists and settings, the cursor last. A malformed answer throws
// a JsonTypeError and the caller's transaction rolls everything back.
class PullTransaction {
public:
    // Checks what can be checked before any write: an object with a text "cursor".
    static void checkAnswer(const Json& answer);

    static PullOutcome run(db::Tx& tx, const Json& answer, const PullLogoPlan& logos);

private:
    static void writeCategories(db::Tx& tx, const Json& list);
    static void writeProducts(db::Tx& tx, const Json& list);
    // Orders the pull must not overwrite: those with pending operations and LAN-opened ones the
    // server has not returned yet. Clears the LAN marks of the orders the answer carries.
    static QSet<QString> protectedOrders(db::Tx& tx, const Json& orders);
    static void writeTables(db::Tx& tx, const Json& list, const QSet<QString>& protectedIds);
    static void writeOrders(db::Tx& tx, const Json& list, const QSet<QString>& protectedIds);
};

}  // namespace qv
