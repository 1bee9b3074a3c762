/*
 * Turns typed text into cents, divides a total into near-equal parts, and defines the providers
 * through which the till follows its data. Reading an amount goes in stages: the separators are
 * settled first, then the shape is checked, and the value is computed last with overflow checks,
 * so "no amount" and "too large" stay apart. The stream and future providers get their data from
 * the repository that cashierRepositoryProvider builds.
 */
#include "features/cashier/cashier_providers.h"

#include "core/domain/typed_amount.h"
#include "core/providers/core_providers.h"

namespace qv {

namespace {

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

}  // namespace

TypedCents readCents(const QString& text) {
    QString t = text.trimmed();
    t.remove(QLatin1Char('L'));
    t.remove(QLatin1Char(' '));
    if (t.isEmpty()) return {};

    // A comma is a decimal sign when there is no point and at most two characters follow the last
    // comma: "12,5" becomes 12.5, while "1,234" and "1,250.50" lose their commas as thousands
    // separators. "1,2,3" becomes 1.2.3, and its fraction is refused below.
    const qsizetype lastComma = t.lastIndexOf(QLatin1Char(','));
    if (lastComma >= 0 && !t.contains(QLatin1Char('.')) && t.size() - lastComma - 1 <= 2) {
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    } else {
        t.remove(QLatin1Char(','));
    }

    const qsizetype point = t.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? t : t.left(point);
    const QString fraction = point < 0 ? QString() : t.mid(point + 1);
    // Digits are needed on both sides of a point: ".50" and "5." are no amounts.
    if (whole.isEmpty()) return {};
    if (point >= 0 && (fraction.isEmpty() || fraction.size() > 2)) return {};
    for (QChar c : whole)
        if (!isAsciiDigit(c)) return {};
    for (QChar c : fraction)
        if (!isAsciiDigit(c)) return {};

    // Well formed from here on: what does not fit is too large, not "no amount".
    const TypedCents tooLarge{.cents = std::nullopt, .tooLarge = true};
    qint64 units = 0;
    for (QChar c : whole) {
        if (__builtin_mul_overflow(units, qint64{10}, &units)) return tooLarge;
        if (__builtin_add_overflow(units, qint64{c.unicode() - u'0'}, &units)) return tooLarge;
    }
    // A fraction of "5" is padded to "50", so 12.5 gives 1250 cents and not 1205.
    const qint64 cents = fraction.isEmpty() ? 0 : QString(fraction).leftJustified(2, QLatin1Char('0')).toLongLong();
    qint64 total = 0;
    if (__builtin_mul_overflow(units, qint64{100}, &total)) return tooLarge;
    if (__builtin_add_overflow(total, cents, &total)) return tooLarge;
    if (total > maxTypedCents) return tooLarge;
    return {.cents = total};
}

const QString& amountTooLargeMessage() { return typedAmountTooLargeMessage(); }

QList<qint64> splitEvenly(qint64 totalCents, int count) {
    QList<qint64> parts;
    if (count < 1) return parts;
    // 1000 cents in 3 parts give a base of 333 and a remainder of 1, so the parts are 334, 333 and
    // 333.
    const qint64 base = totalCents / count;
    const qint64 remainder = totalCents % count;
    parts.reserve(count);
    for (int i = 0; i < count; ++i) parts.append(i < remainder ? base + 1 : base);
    return parts;
}

const Provider<CashierRepository> cashierRepositoryProvider{"cashierRepository", [](Ref& ref) {
    // The wall clock is read at every call, so long-running terminals stamp the real time.
    return std::make_shared<CashierRepository>(ref.watch(databaseProvider), ref.watch(settingsProvider),
                                               [] { return QDateTime::currentDateTime(); });
}};

const StreamProvider<std::optional<db::CashSession>> openCashSessionProvider{
    "openCashSession", [](Ref& ref) { return ref.watch(cashierRepositoryProvider).watchOpenSession(); }};

const StreamProvider<QList<UnpaidOrder>> unpaidOrdersProvider{
    "unpaidOrders", [](Ref& ref) { return ref.watch(cashierRepositoryProvider).watchUnpaidOrders(); }};

const StreamProviderFamily<QList<db::Invoice>, QString> sessionInvoicesProvider{
    "sessionInvoices",
    [](Ref& ref, QString sessionId) { return ref.watch(cashierRepositoryProvider).watchSessionInvoices(sessionId); }};

const StreamProvider<QList<db::PaymentMethod>> paymentMethodsProvider{
    "paymentMethods", [](Ref& ref) { return ref.watch(cashierRepositoryProvider).watchMethods(); }};

const StreamProviderFamily<QList<db::OrderItem>, QString> chargeableItemsProvider{
    "chargeableItems",
    [](Ref& ref, QString orderId) { return ref.watch(cashierRepositoryProvider).watchChargeableItems(orderId); }};

const FutureProvider<std::optional<BranchInfo>> branchInfoProvider{
    "branchInfo", [](Ref& ref) { return ref.read(cashierRepositoryProvider).branch(); }};

}  // namespace qv
