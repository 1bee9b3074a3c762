#pragma once

#include "core/async/failure_message.h"

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace qv {

// The outcome of an asynchronous entry: loading, data or error. A reload and an error keep
// the last data, so a screen can go on showing it (with a spinner or a notice) meanwhile.
template <class T>
class AsyncValue {
public:
    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value) {
        AsyncValue v;
        v._loading = false;
        v._value = std::move(value);
        return v;
    }
    static AsyncValue error(std::exception_ptr error) {
        AsyncValue v;
        v._loading = false;
        v._error = std::move(error);
        return v;
    }

    // Loading again, still holding the data (and the error) `previous` had.
    static AsyncValue reloading(const AsyncValue& previous) {
        AsyncValue v = previous;
        v._loading = true;
        return v;
    }
    // An error that keeps the data `previous` had.
    static AsyncValue errorAfter(const AsyncValue& previous, std::exception_ptr error) {
        AsyncValue v;
        v._loading = false;
        v._value = previous._value;
        v._error = std::move(error);
        return v;
    }

    bool isLoading() const { return _loading; }
    bool hasValue() const { return _value.has_value(); }
    bool hasError() const { return static_cast<bool>(_error); }

    // The latest data, also while reloading or after an error; null when there was none.
    // Only on a value that outlives the pointer: on a temporary it would dangle at once.
    const T* valueOrNull() const& { return _value ? &*_value : nullptr; }
    const T* valueOrNull() const&& = delete;
    const std::optional<T>& valueOpt() const& { return _value; }
    std::optional<T> valueOpt() && { return std::move(_value); }
    T valueOr(T fallback) const { return _value ? *_value : std::move(fallback); }
    // The data; throws the error (or std::logic_error while loading without data).
    const T& value() const& {
        check();
        return *_value;
    }
    T value() && {
        check();
        return std::move(*_value);
    }
    std::exception_ptr error() const { return _error; }
    // The error as a screen says it: the system's own Spanish message, or one sentence for a read
    // that failed otherwise (its detail goes to the log); empty without error.
    QString errorText() const {
        if (!_error) return {};
        return readFailureMessage(_error);
    }

private:
    AsyncValue() = default;
    void check() const {
        if (_error) std::rethrow_exception(_error);
        if (!_value) throw std::logic_error("AsyncValue has no data yet");
    }
    bool _loading = true;
    std::optional<T> _value;
    std::exception_ptr _error;
};

}  // namespace qv
