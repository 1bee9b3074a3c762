#include "features/cashier/amount_validator.h"

#include "features/cashier/cashier_providers.h"
#include "ui/kit/text_field.h"

namespace qv {

namespace {

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The digits that would stand before the decimal mark of a text still being typed: the ones
// before the period, or before a comma that can still be a decimal comma.
QString wholeDigits(const QString& input) {
    QString t = input;
    t.remove(QLatin1Char('L'));
    t.remove(QLatin1Char(' '));
    qsizetype end = t.indexOf(QLatin1Char('.'));
    if (end < 0) {
        const qsizetype lastComma = t.lastIndexOf(QLatin1Char(','));
        if (lastComma >= 0 && t.size() - lastComma - 1 <= 2) end = lastComma;
    }
    QString whole = end < 0 ? t : t.left(end);
    whole.remove(QLatin1Char(','));
    return whole;
}

}  // namespace

QValidator::State AmountValidator::validate(QString& input, int&) const {
    _refusal.reset();
    const auto tooLarge = [this] {
        _refusal = amountTooLargeMessage();
        return Invalid;
    };
    const TypedCents read = readCents(input);
    if (read.cents) return *read.cents <= _maxCents ? Acceptable : tooLarge();
    if (read.tooLarge) return tooLarge();
    // Commas may be thousands separators anywhere; a period can only come once, after a digit,
    // and only two digits may follow it, so anything beyond that can never be read.
    bool digitBefore = false;
    bool period = false;
    int decimals = 0;
    for (QChar c : input) {
        if (c == QLatin1Char('L') || c == QLatin1Char(' ') || c == QLatin1Char(',')) continue;
        if (c == QLatin1Char('.')) {
            if (period || !digitBefore) return Invalid;
            period = true;
        } else if (isAsciiDigit(c)) {
            if (period && ++decimals > 2) return Invalid;
            digitBefore = true;
        } else {
            return Invalid;
        }
    }
    // Unfinished, but its whole part may already be more than fits.
    const QString whole = wholeDigits(input);
    if (!whole.isEmpty()) {
        const TypedCents units = readCents(whole);
        if (units.tooLarge || (units.cents && *units.cents > _maxCents)) return tooLarge();
    }
    return Intermediate;
}

void takeAmounts(ui::TextField* field, qint64 maxCents) {
    auto* validator = new AmountValidator(field, maxCents);
    field->lineEdit()->setValidator(validator);
    QObject::connect(field->lineEdit(), &QLineEdit::inputRejected, field, [field, validator] {
        if (validator->refusal()) field->setError(validator->refusal());
    });
    QObject::connect(field, &ui::TextField::textChanged, field, [field] {
        if (field->error() == amountTooLargeMessage()) field->setError(std::nullopt);
    });
}

QValidator::State DigitsValidator::validate(QString& input, int&) const {
    int digits = 0;
    int marks = 0;
    for (QChar c : input) {
        if (isAsciiDigit(c)) ++digits;
        else if (c == QLatin1Char('.') || c == QLatin1Char(',')) ++marks;
        else return Invalid;
    }
    if (digits > _maxDigits || marks > 1) return Invalid;
    return marks == 0 ? Acceptable : Intermediate;
}

}  // namespace qv
