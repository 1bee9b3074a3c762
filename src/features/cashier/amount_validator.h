#pragma once

#include "core/domain/typed_amount.h"

#include <QValidator>

#include <optional>

namespace qv::ui {
class TextField;
}

namespace qv {

// Lets into an amount field only what can still become an amount for readCents: ASCII digits,
// "L", spaces, commas and at most one period followed by at most two digits, and never more than
// `maxCents`. A text that reads is Acceptable; one that could still read once more is typed is
// Intermediate.
class AmountValidator : public QValidator {
    Q_OBJECT
public:
    explicit AmountValidator(QObject* parent, qint64 maxCents = maxTypedCents)
        : QValidator(parent), _maxCents(maxCents) {}
    State validate(QString& input, int& pos) const override;

    // Why the last text was refused, when it was refused for its size (letters are just kept out).
    const std::optional<QString>& refusal() const { return _refusal; }

private:
    qint64 _maxCents;
    mutable std::optional<QString> _refusal;
};

// Makes `field` an amount field through AmountValidator: a keystroke or paste that would make
// the amount too large is refused and the field says so, until the next edit it takes.
void takeAmounts(ui::TextField* field, qint64 maxCents = maxTypedCents);

// Lets into a count field ASCII digits, at most `maxDigits` of them. A period or comma is let in
// as well but never makes a count: the field can then say so instead of dropping the mark and
// reading "1.50" as 150.
class DigitsValidator : public QValidator {
    Q_OBJECT
public:
    DigitsValidator(int maxDigits, QObject* parent) : QValidator(parent), _maxDigits(maxDigits) {}
    State validate(QString& input, int& pos) const override;

private:
    int _maxDigits;
};

}  // namespace qv
