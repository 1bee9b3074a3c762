/*
 * Computes the checkout's money from typed texts and database rows. The selected lines give the
 * due, and the due gives the percentage tip, the default payment line and, less the payments, what
 * is still uncovered. Sums run in CheckedCents, and the public getters turn a sum that does not
 * fit into 0, so moneyRefusal() has to be asked before such a 0 is believed. Callers run
 * syncLines() after changing the items or diners, because the setters leave the payment amounts
 * alone.
 */
#include "features/cashier/checkout_model.h"

#include "core/domain/checked_cents.h"
#include "core/domain/plain_lempiras.h"
#include "features/cashier/cashier_providers.h"

#include <algorithm>
#include <cmath>

namespace qv {

void CheckoutModel::setItems(QList<db::OrderItem> items) { _items = std::move(items); }

void CheckoutModel::setMethods(QList<db::PaymentMethod> methods) {
    _methods = std::move(methods);
    // An empty list leaves the lines as they are, since there is no method to switch them to.
    if (_methods.isEmpty()) return;
    for (PaymentLineDraft& l : _lines) {
        const bool known = std::any_of(_methods.begin(), _methods.end(),
                                       [&](const db::PaymentMethod& m) { return m.id == l.methodId; });
        if (!known) l.methodId = _methods.first().id;
    }
}

void CheckoutModel::setCurrentDiner(int diner) { _currentDiner = std::clamp(diner, 1, _dinerCount); }

void CheckoutModel::removeDiner() {
    if (!canRemoveDiner()) return;
    --_dinerCount;
    for (auto it = _dinerOf.begin(); it != _dinerOf.end(); ++it) it.value() = std::min(it.value(), _dinerCount);
    // Diners are numbered from 1 to `_dinerCount`; a current diner past the end would select no
    // lines.
    _currentDiner = std::min(_currentDiner, _dinerCount);
}

void CheckoutModel::addDiner() {
    if (canAddDiner()) ++_dinerCount;
}

void CheckoutModel::moveToNextDiner(const QString& lineId) {
    // With 3 diners, diner 1 gives 1 % 3 + 1 = 2 and diner 3 gives 3 % 3 + 1 = 1.
    _dinerOf[lineId] = dinerOf(lineId) % _dinerCount + 1;
}

qint64 CheckoutModel::dinerTotal(int diner) const {
    CheckedCents sum;
    for (const db::OrderItem& i : _items)
        if (dinerOf(i.id) == diner) sum += i.totalCents;
    return sum.get().value_or(0);
}

QList<db::OrderItem> CheckoutModel::selection() const {
    if (!_perDiner) return _items;
    QList<db::OrderItem> chosen;
    for (const db::OrderItem& i : _items)
        if (dinerOf(i.id) == _currentDiner) chosen.append(i);
    return chosen;
}

CheckedCents CheckoutModel::checkedDue() const {
    CheckedCents sum;
    for (const db::OrderItem& i : selection()) sum += i.totalCents;
    return sum;
}

qint64 CheckoutModel::due() const { return checkedDue().get().value_or(0); }

QList<double> CheckoutModel::tipChipValues() const {
    QList<double> values;
    // A suggested percent of 10 gives 0, 10 and 15; a suggested 15 gives just 0 and 15.
    for (double v : {0.0, _suggested, 15.0})
        if (!values.contains(v)) values.append(v);
    return values;
}

std::optional<qint64> CheckoutModel::tipFor(qint64 dueCents, double percent) {
    // 12345 cents at 10 % are 1234.5, which rounds away from zero to 1235.
    const double tip = std::round(static_cast<double>(dueCents) * percent / 100.0);
    // A tip past the 64-bit range cannot be counted in cents.
    if (!std::isfinite(tip) || std::fabs(tip) >= 9.2e18) return std::nullopt;
    return static_cast<qint64>(tip);
}

CheckedCents CheckoutModel::checkedTip() const {
    // Tests whether a chip is chosen, not its percent: 0 % is a choice too and gives a tip of 0.
    if (_tipPercent) {
        const auto due = checkedDue().get();
        const auto tip = due ? tipFor(*due, *_tipPercent) : std::nullopt;
        return tip ? CheckedCents(*tip) : CheckedCents::broken();
    }
    // Text that is no amount, such as an empty field, counts as no tip.
    return parseCents(_customTip).value_or(0);
}

qint64 CheckoutModel::tipCents() const { return checkedTip().get().value_or(0); }

PaymentLineDraft* CheckoutModel::line(int key) {
    for (PaymentLineDraft& l : _lines)
        if (l.key == key) return &l;
    return nullptr;
}

const db::PaymentMethod* CheckoutModel::methodOf(const PaymentLineDraft& line) const {
    for (const db::PaymentMethod& m : _methods)
        if (m.id == line.methodId) return &m;
    return nullptr;
}

const db::PaymentMethod* CheckoutModel::firstOfType(const QString& type) const {
    for (const db::PaymentMethod& m : _methods)
        if (m.type == type) return &m;
    return nullptr;
}

void CheckoutModel::appendLine(qint64 methodId, qint64 cents, const QString& reference) {
    _lines.append(PaymentLineDraft{_nextKey++, methodId, plainLempiras(cents), QString(), reference});
}

bool CheckoutModel::syncLines() {
    // The total alone is compared, so a change that leaves it equal keeps what was typed on the
    // lines.
    if (due() == _lastDue) return false;
    resetLines();
    return true;
}

void CheckoutModel::resetLines() {
    const qint64 d = due();
    _lines.clear();
    const db::PaymentMethod* cash = firstOfType(QStringLiteral("efectivo"));
    if (!cash && !_methods.isEmpty()) cash = &_methods.first();
    if (cash) appendLine(cash->id, d);
    _lastDue = d;
    _error.reset();
}

void CheckoutModel::addOtherPayment() {
    const db::PaymentMethod* card = firstOfType(QStringLiteral("tarjeta"));
    if (!card && !_methods.isEmpty()) card = &_methods.first();
    if (!card) return;
    const qint64 left = remaining();
    // With 10000 due and a first line of 6000 the new line gets 4000; when the lines already cover
    // the due it starts at 0.
    appendLine(card->id, left >= 1 ? left : 0);
}

void CheckoutModel::removeLine(int key) {
    if (_lines.size() < 2) return;
    _lines.removeIf([key](const PaymentLineDraft& l) { return l.key == key; });
}

void CheckoutModel::splitEqually(int parts) {
    // due() reads 0 when its sum does not fit, and sharing that 0 would replace the typed lines
    // with payments of nothing.
    if (parts < 1 || !checkedDue().ok()) return;
    qint64 methodId = 0;
    if (!_lines.isEmpty()) {
        methodId = _lines.first().methodId;
    } else if (!_methods.isEmpty()) {
        methodId = _methods.first().id;
    } else {
        return;
    }
    _lines.clear();
    for (qint64 cents : splitEvenly(due(), parts)) appendLine(methodId, cents);
}

void CheckoutModel::addBenefitPayment(const QString& methodType, qint64 cents, const std::optional<QString>& reference) {
    const db::PaymentMethod* method = firstOfType(methodType);
    if (!method) {
        _error = QStringLiteral("Falta la forma de pago \"%1\"; sincroniza con el servidor.").arg(methodType);
        return;
    }
    bool dropFirst = false;
    if (!_lines.isEmpty()) {
        // With 10000 on the first line, a benefit of 3000 lowers it to 7000; one of 10000 leaves
        // nothing, so the line goes.
        const qint64 lowered = parseCents(_lines.first().amount).value_or(0) - cents;
        _lines.first().amount = plainLempiras(std::max<qint64>(0, lowered));
        dropFirst = lowered <= 0;
    }
    appendLine(method->id, cents, reference.value_or(QString()));
    // If the dropped line was the only one, the benefit's line is now first and carries the tip in
    // checkedOwed().
    if (dropFirst) _lines.removeFirst();
    _error.reset();
}

CheckedCents CheckoutModel::checkedRemaining() const {
    CheckedCents left = checkedDue();
    for (const PaymentLineDraft& l : _lines) left -= parseCents(l.amount).value_or(0);
    return left;
}

qint64 CheckoutModel::remaining() const { return checkedRemaining().get().value_or(0); }

qint64 CheckoutModel::coverableCents() const {
    const qint64 first = _lines.isEmpty() ? 0 : parseCents(_lines.first().amount).value_or(0);
    // The first line is added back because addBenefitPayment() takes its money from there: 10000
    // due with lines of 6000 and 4000 gives 0 + 6000.
    return (checkedRemaining() + first).get().value_or(0);
}

CheckedCents CheckoutModel::checkedOwed(const PaymentLineDraft& line) const {
    CheckedCents owed = parseCents(line.amount).value_or(0);
    if (!_lines.isEmpty() && _lines.first().key == line.key) owed += checkedTip();
    return owed;
}

qint64 CheckoutModel::changeOf(const PaymentLineDraft& line) const {
    const auto received = parseCents(line.received);
    const auto owed = checkedOwed(line).get();
    if (!received || !owed) return 0;
    // 10000 on the first line and a tip of 1000 make 11000 owed, so 12000 received gives 1000
    // back.
    return *received > *owed ? *received - *owed : 0;
}

std::optional<QString> CheckoutModel::moneyRefusal() const {
    // canCharge() needs this beside remaining() == 0, since remaining() also reads 0 when its sum
    // does not fit.
    bool fits = checkedRemaining().ok() && checkedTip().ok() && (checkedDue() + checkedTip()).ok();
    CheckedCents covered;
    for (const PaymentLineDraft& l : _lines) {
        covered += parseCents(l.amount).value_or(0);
        fits = fits && checkedOwed(l).ok();
    }
    fits = fits && covered.ok();
    for (int diner = 1; diner <= _dinerCount && fits; ++diner) {
        CheckedCents sum;
        for (const db::OrderItem& i : _items)
            if (dinerOf(i.id) == diner) sum += i.totalCents;
        fits = sum.ok();
    }
    if (fits) return std::nullopt;
    return centsTooLargeMessage();
}

std::optional<CheckoutModel::RefusedField> CheckoutModel::refusedField(
    const std::optional<RefusedPayment>& payment) const {
    // The index is a place among the payments that were sent, and may lie past the end if lines
    // have gone since.
    if (!payment || payment->index < 0 || payment->index >= _lines.size()) return std::nullopt;
    return RefusedField{_lines[payment->index].key, payment->field == RefusedPayment::Reference
                                                        ? RefusedField::Reference
                                                        : RefusedField::Received};
}

std::variant<CheckoutChargeInput, QString> CheckoutModel::chargeInput() const {
    // Comes first because the due and tip sent below are from getters that read 0 when a sum does
    // not fit.
    if (auto refusal = moneyRefusal()) return *refusal;
    CheckoutChargeInput input;
    for (const db::OrderItem& i : selection()) input.itemIds.append(i.id);
    for (const PaymentLineDraft& l : _lines) {
        const auto amount = parseCents(l.amount);
        if (!amount) return QStringLiteral("Revisa los montos de los pagos.");
        PaymentInput p{.methodId = l.methodId, .amountCents = *amount, .reference = l.reference};
        const db::PaymentMethod* m = methodOf(l);
        // Received cash goes along for a cash method with something typed in the field; otherwise
        // `receivedCents` is left unset.
        if (m && m->type == QLatin1String("efectivo") && !l.received.trimmed().isEmpty())
            p.receivedCents = parseCents(l.received);
        input.payments.append(p);
    }
    input.dueCents = due();
    input.tipCents = tipCents();
    return input;
}

}  // namespace qv
