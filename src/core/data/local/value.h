#pragma once

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

namespace qv::db {

// A change-set member: absent, or present with a value (which may be null for nullable columns,
// where T is std::optional<U>).
template <class T>
class Value {
public:
    Value() = default;
    template <class U>
        requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Value>)
    Value(U&& v) : _present(true), _value(std::forward<U>(v)) {}

    static Value absent() { return Value(); }

    bool present() const { return _present; }
    const T& value() const { return _value; }

    friend bool operator==(const Value& a, const Value& b) {
        if (a._present != b._present) return false;
        return !a._present || a._value == b._value;
    }

private:
    bool _present = false;
    T _value{};
};

// An insert-form argument that must be given: no default constructor, so leaving it out of a
// designated initializer does not compile.
template <class T>
struct Req {
    template <class U>
        requires std::is_constructible_v<T, U&&>
    Req(U&& v) : v(std::forward<U>(v)) {}
    T v;
};

}  // namespace qv::db
