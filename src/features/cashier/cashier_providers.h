#pragma once

#include "core/data/local/tables.h"
#include "core/data/repositories/cashier_repository.h"
#include "core/data/repositories/unpaid_order.h"
#include "core/di/container.h"
#include "core/domain/branch_info.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

// How a text typed by a cashier reads as money: its cents when it is an amount, else whether it
// is written as one but above the bound every typed amount keeps (maxTypedCents).
struct TypedCents {
    std::optional<qint64> cents;
    bool tooLarge = false;
};

// Every amount field of the till reads through this. No sign is accepted; only ASCII digits count.
TypedCents readCents(const QString& text);

// Cents of an amount typed by a cashier ("L 1,250.50", "12,5", "1,234"), or nothing when the
// text is not an amount; an amount above the bound is no amount.
inline std::optional<qint64> parseCents(const QString& text) { return readCents(text).cents; }

// Said under an amount field that refuses what is above the bound.
const QString& amountTooLargeMessage();

// `count` near-equal parts of `totalCents` summing to it; the first parts carry the odd cents.
// Gives an empty list for a count below 1.
QList<qint64> splitEvenly(qint64 totalCents, int count);

// The till's data, followed live from the database.
extern const Provider<CashierRepository> cashierRepositoryProvider;
extern const StreamProvider<std::optional<db::CashSession>> openCashSessionProvider;
extern const StreamProvider<QList<UnpaidOrder>> unpaidOrdersProvider;
extern const StreamProviderFamily<QList<db::Invoice>, QString> sessionInvoicesProvider;
extern const StreamProvider<QList<db::PaymentMethod>> paymentMethodsProvider;
extern const StreamProviderFamily<QList<db::OrderItem>, QString> chargeableItemsProvider;
// Read once and kept: a later change of the branch setting is not seen here.
extern const FutureProvider<std::optional<BranchInfo>> branchInfoProvider;

}  // namespace qv
