#pragma once

#include "core/di/future_provider.h"
#include "core/di/notifier_provider.h"
#include "core/di/provider.h"
#include "core/di/stream_provider.h"

#include <QString>

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

namespace qv {

namespace di_detail {

// The key that tells one member of a family from another. Prefixes keep 5 and "5" apart.
template <class A>
QString familyKey(const A& arg) {
    if constexpr (std::is_same_v<A, bool>) {
        return arg ? QStringLiteral("b:1") : QStringLiteral("b:0");
    } else if constexpr (std::is_enum_v<A>) {
        return QStringLiteral("e:") + QString::number(static_cast<qint64>(arg));
    } else if constexpr (std::is_integral_v<A>) {
        return QStringLiteral("i:") + QString::number(arg);
    } else if constexpr (std::is_same_v<A, QString>) {
        return QStringLiteral("s:") + arg;
    } else if constexpr (requires { arg.has_value(); *arg; }) {
        return arg.has_value() ? QStringLiteral("o:") + familyKey(*arg) : QStringLiteral("o-");
    } else if constexpr (requires { arg.first; arg.second; }) {
        const QString a = familyKey(arg.first);
        return QStringLiteral("p:") + QString::number(a.size()) + QLatin1Char(':') + a + familyKey(arg.second);
    } else {
        static_assert(sizeof(A) == 0, "no family key for this argument type");
    }
}

}  // namespace di_detail

// One entry per argument: `family(arg)` gives the provider of that argument's entry. Members
// are built when first used and released once nothing watches them (no listener, no entry that
// watches them); watching again builds them anew. The builder takes (Ref&, Arg) with Arg by value,
// so a coroutine builder keeps its own copy.
template <class P, class Arg>
class ProviderFamily {
public:
    using Result = typename P::Result;
    using FamilyBuilder = std::function<Result(Ref&, Arg)>;

    template <class F>
    ProviderFamily(QString name, F build) : _name(std::move(name)), _builder(convert(std::move(build))) {}
    ProviderFamily(const ProviderFamily&) = delete;
    ProviderFamily& operator=(const ProviderFamily&) = delete;

    P operator()(Arg arg) const {
        const QString key = di_detail::familyKey(arg);
        auto builder = _builder;
        typename P::Builder bound = [builder, arg](Ref& ref) { return builder(ref, arg); };
        typename P::Rebinder rebind = [arg](const std::any& override) -> typename P::Builder {
            auto replaced = std::any_cast<FamilyBuilder>(override);
            return [replaced, arg](Ref& ref) { return replaced(ref, arg); };
        };
        return P(di_detail::FamilyMember{this, key, _name + QLatin1Char('(') + key + QLatin1Char(')')},
                 std::move(bound), std::move(rebind));
    }

    // Replaces the builder of every member.
    template <class F>
    ProviderOverride overrideWith(F build) const { return {this, std::any(convert(std::move(build)))}; }

    const QString& name() const { return _name; }

private:
    template <class F>
    static FamilyBuilder convert(F build) {
        return [build = std::move(build)](Ref& ref, Arg arg) -> Result { return P::toResult(build(ref, std::move(arg))); };
    }

    QString _name;
    FamilyBuilder _builder;
};

template <class T, class Arg>
using ProviderFamilyOf = ProviderFamily<Provider<T>, Arg>;
template <class N, class Arg>
using NotifierProviderFamily = ProviderFamily<NotifierProvider<N>, Arg>;
template <class T, class Arg>
using FutureProviderFamily = ProviderFamily<FutureProvider<T>, Arg>;
template <class T, class Arg>
using StreamProviderFamily = ProviderFamily<StreamProvider<T>, Arg>;

}  // namespace qv
