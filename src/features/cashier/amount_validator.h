#pragma once

#include <QValidator>

namespace qv {

// Lets into an amount field only what can still become an amount for parseCents: ASCII digits,
// "L", spaces, commas and at most one period followed by at most two digits. A text that reads
// is Acceptable; one that could still read once more is typed is Intermediate.
class AmountValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// Lets into a count field only ASCII digits, at most `maxDigits` of them.
class DigitsValidator : public QValidator {
    Q_OBJECT
public:
    DigitsValidator(int maxDigits, QObject* parent) : QValidator(parent), _maxDigits(maxDigits) {}
    State validate(QString& input, int& pos) const override;

private:
    int _maxDigits;
};

}  // namespace qv
