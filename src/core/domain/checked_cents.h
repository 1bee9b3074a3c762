#pragma once

#include "core/async/own_error.h"

#include <QString>
#include <QtGlobal>

#include <cmath>
#include <optional>
#include <stdexcept>

namespace qv {

// What the till says when a sum or product of cents would not fit: typed or synced amounts can be
// large enough to wrap a 64-bit count, and a wrapped sum could look exactly like the due.
inline const QString& centsTooLargeMessage() {
    static const QString text = QStringLiteral("Los montos son demasiado grandes para sumarlos; revisa las cifras.");
    return text;
}

// A figure of cents that does not fit a 64-bit count, refused before anything is kept; it carries
// the sentence the person reads.
class CentsTooLarge : public OwnError {
public:
    CentsTooLarge() : OwnError(centsTooLargeMessage()) {}
};

// Cents that remember when a step did not fit; once broken, every later step stays broken.
class CheckedCents {
public:
    constexpr CheckedCents(qint64 value = 0) : _value(value) {}  // NOLINT: cents convert freely

    CheckedCents& operator+=(CheckedCents other) {
        _ok = _ok && other._ok && !__builtin_add_overflow(_value, other._value, &_value);
        return *this;
    }
    CheckedCents& operator-=(CheckedCents other) {
        _ok = _ok && other._ok && !__builtin_sub_overflow(_value, other._value, &_value);
        return *this;
    }
    CheckedCents& operator*=(CheckedCents other) {
        _ok = _ok && other._ok && !__builtin_mul_overflow(_value, other._value, &_value);
        return *this;
    }
    friend CheckedCents operator+(CheckedCents a, CheckedCents b) { return a += b; }
    friend CheckedCents operator-(CheckedCents a, CheckedCents b) { return a -= b; }
    friend CheckedCents operator*(CheckedCents a, CheckedCents b) { return a *= b; }

    // A figure that already did not fit, such as a tip too large to round.
    static CheckedCents broken() {
        CheckedCents c;
        c._ok = false;
        return c;
    }

    // The double the arithmetic computed, rounded half away from zero; broken when it is not a
    // number or its rounding would not fit (std::llround of such a value is undefined).
    static CheckedCents rounded(double value) {
        // 2^63 is exact in a double, and every double below it rounds to at most 2^63 - 1024.
        constexpr double limit = 9223372036854775808.0;
        if (!(value >= -limit && value < limit)) return broken();
        return CheckedCents(std::llround(value));
    }

    bool ok() const { return _ok; }
    // The value, or CentsTooLarge when a step did not fit.
    qint64 orThrow() const {
        if (!_ok) throw CentsTooLarge();
        return _value;
    }
    std::optional<qint64> get() const { return _ok ? std::optional<qint64>(_value) : std::nullopt; }

private:
    qint64 _value = 0;
    bool _ok = true;
};

}  // namespace qv
