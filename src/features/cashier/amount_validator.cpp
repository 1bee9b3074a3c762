#include "features/cashier/amount_validator.h"

#include "features/cashier/cashier_providers.h"

namespace qv {

namespace {

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

}  // namespace

QValidator::State AmountValidator::validate(QString& input, int&) const {
    if (parseCents(input)) return Acceptable;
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
    return Intermediate;
}

QValidator::State DigitsValidator::validate(QString& input, int&) const {
    if (input.size() > _maxDigits) return Invalid;
    for (QChar c : input)
        if (!isAsciiDigit(c)) return Invalid;
    return Acceptable;
}

}  // namespace qv
