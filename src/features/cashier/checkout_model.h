#pragma once

#include "core/data/local/tables.h"
#include "core/data/repositories/cashier_exception.h"
#include "core/data/repositories/payment_input.h"
#include "core/domain/checked_cents.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace qv {

// One payment line as the cashier typed it. Texts are parsed again at every use.
struct PaymentLineDraft {
    int key = 0;  // stays with the line while others come and go
    qint64 methodId = 0;
    QString amount;
    QString received;
    QString reference;
};

// What a charge sends to the till, built from the checkout's state.
struct CheckoutChargeInput {
    QStringList itemIds;
    QList<PaymentInput> payments;
    qint64 dueCents = 0;
    qint64 tipCents = 0;
};

// The money side of the checkout, without widgets: which lines are being charged (whole bill or
// one diner), the due, the tip, the payment lines and what a charge sends. The screen keeps one
// and shows what it says.
class CheckoutModel {
public:
    static constexpr int minDiners = 2;
    static constexpr int maxDiners = 12;

    // Inputs from the database.
    void setItems(QList<db::OrderItem> items);
    // Lines whose method went away with a sync switch to the first method of the new list.
    void setMethods(QList<db::PaymentMethod> methods);
    void setSuggestedTipPercent(double percent) { _suggested = percent; }
    const QList<db::OrderItem>& items() const { return _items; }
    const QList<db::PaymentMethod>& methods() const { return _methods; }
    double suggestedTipPercent() const { return _suggested; }

    // Whole bill or per diner.
    bool perDiner() const { return _perDiner; }
    void setPerDiner(bool perDiner) { _perDiner = perDiner; }
    int dinerCount() const { return _dinerCount; }
    int currentDiner() const { return _currentDiner; }
    void setCurrentDiner(int diner);
    bool canRemoveDiner() const { return _dinerCount > minDiners; }
    bool canAddDiner() const { return _dinerCount < maxDiners; }
    // The last diner's lines go to the new last diner.
    void removeDiner();
    void addDiner();
    int dinerOf(const QString& lineId) const { return _dinerOf.value(lineId, 1); }
    // 1, 2, ..., dinerCount, 1, ...
    void moveToNextDiner(const QString& lineId);
    qint64 dinerTotal(int diner) const;

    // The lines charged now and what they add up to.
    QList<db::OrderItem> selection() const;
    qint64 due() const;

    // Tip: a percentage chip, or none for a typed amount.
    std::optional<double> tipPercent() const { return _tipPercent; }
    void setTipPercent(std::optional<double> percent) { _tipPercent = percent; }
    const QString& customTip() const { return _customTip; }
    void setCustomTip(const QString& text) { _customTip = text; }
    // 0, the suggested percent and 15, without repeats, in that order.
    QList<double> tipChipValues() const;
    // Nothing when the tip would not fit in cents.
    static std::optional<qint64> tipFor(qint64 dueCents, double percent);
    qint64 tipCents() const;

    // Payment lines.
    const QList<PaymentLineDraft>& lines() const { return _lines; }
    PaymentLineDraft* line(int key);
    const db::PaymentMethod* methodOf(const PaymentLineDraft& line) const;
    // Starts again with one line for the whole due when the due changed; whether it did.
    bool syncLines();
    void resetLines();
    // Makes the next syncLines() reset (after a partial charge).
    void forgetDue() { _lastDue = -1; }
    // "Otro pago": a card line for what is still uncovered.
    void addOtherPayment();
    void removeLine(int key);
    // n lines of the first line's method sharing the due.
    void splitEqually(int parts);
    // A points or gift-card payment offered by the benefits panel; lowers the first line.
    void addBenefitPayment(const QString& methodType, qint64 cents, const std::optional<QString>& reference);

    // The due minus every line's amount (an amount that is no amount counts 0).
    qint64 remaining() const;
    // What the benefits panel may cover: the first line's amount plus what is uncovered.
    qint64 coverableCents() const;
    // Cash to hand back on a line; the first line carries the tip, as the till counts it.
    qint64 changeOf(const PaymentLineDraft& line) const;
    // A refusal when a sum of the checkout's figures would not fit; the figures above then read 0.
    std::optional<QString> moneyRefusal() const;
    bool canCharge() const { return !selection().isEmpty() && !moneyRefusal() && remaining() == 0; }
    // The line field the till's refusal of a charge is about: the refused payment is the line in
    // the same place, as `chargeInput` sends one payment per line; nothing when the refusal names
    // no payment or the lines changed since.
    struct RefusedField {
        enum Field { Reference, Received };
        int key = 0;
        Field field = Reference;
        bool operator==(const RefusedField&) const = default;
    };
    std::optional<RefusedField> refusedField(const std::optional<RefusedPayment>& payment) const;
    // The payments to send, or the message when an amount is not an amount.
    std::variant<CheckoutChargeInput, QString> chargeInput() const;

    const std::optional<QString>& error() const { return _error; }
    void setError(std::optional<QString> error) { _error = std::move(error); }

private:
    void appendLine(qint64 methodId, qint64 cents, const QString& reference = {});
    const db::PaymentMethod* firstOfType(const QString& type) const;
    CheckedCents checkedDue() const;
    CheckedCents checkedTip() const;
    CheckedCents checkedRemaining() const;
    CheckedCents checkedOwed(const PaymentLineDraft& line) const;

    QList<db::OrderItem> _items;
    QList<db::PaymentMethod> _methods;
    double _suggested = 10;
    bool _perDiner = false;
    int _dinerCount = minDiners;
    int _currentDiner = 1;
    QHash<QString, int> _dinerOf;
    std::optional<double> _tipPercent = 0.0;
    QString _customTip;
    QList<PaymentLineDraft> _lines;
    qint64 _lastDue = -1;
    int _nextKey = 1;
    std::optional<QString> _error;
};

}  // namespace qv
