/*
 * Provides entries that hold one plain object. Provider wraps the caller's function so that its
 * result goes through toSharedObject, and createEntry gives the wrapped builder to an ObjectEntry.
 * That entry stores the object in build, hands out a T& through view, and drops its share in
 * release. Notifier providers use the same conversion.
 */
#pragma once

#include "core/di/provider_base.h"
#include "core/di/ref.h"

#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace qv {

namespace di_detail {

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsUniquePtr : std::false_type {};
template <class T, class D>
struct IsUniquePtr<std::unique_ptr<T, D>> : std::true_type {};

// A builder may give a shared_ptr, a unique_ptr or the object itself.
template <class T, class R>
std::shared_ptr<T> toSharedObject(R&& result) {
    using Plain = std::remove_cvref_t<R>;
    // Tested on the bare type because R is a reference for an lvalue: `std::shared_ptr<T>&` would
    // match neither trait.
    if constexpr (IsSharedPtr<Plain>::value || IsUniquePtr<Plain>::value) {
        // A null pointer stays null here; the entry's build is what refuses it.
        return std::shared_ptr<T>(std::forward<R>(result));
    } else {
        return std::make_shared<T>(std::forward<R>(result));
    }
}

// Object entry: builds one object when first read and keeps it.
template <class T>
class ObjectEntry : public ListenedEntry<T&> {
public:
    using Builder = std::function<std::shared_ptr<T>(Ref&)>;
    ObjectEntry(Container& c, EntryId id, QString name, bool autoRelease, Builder builder)
        : ListenedEntry<T&>(c, std::move(id), std::move(name), autoRelease), _builder(std::move(builder)) {}

    T& object() { return *_value; }
    T& current() override { return *_value; }

protected:
    void build() override {
        // Checked before it is stored, so a null result throws without touching _value.
        auto value = _builder(this->ref());
        if (!value) throw std::logic_error(("provider " + this->name() + " built no object").toStdString());
        _value = std::move(value);
    }
    // Drops only this entry's share. A T& taken earlier dangles once no other shared_ptr holds the
    // object.
    void release() override { _value.reset(); }

private:
    Builder _builder;
    std::shared_ptr<T> _value;
};

}  // namespace di_detail

// An object entry: `Provider<OrderRepository> orderRepositoryProvider{"orderRepository",
// [](Ref& ref) { return std::make_shared<OrderRepository>(ref.watch(databaseProvider)); }}`.
// Reading it gives T&. A builder that throws leaves nothing behind: the next read tries again.
template <class T>
class Provider : public di_detail::BuilderProvider<std::shared_ptr<T>> {
    using Base = di_detail::BuilderProvider<std::shared_ptr<T>>;

public:
    using EntryType = di_detail::ObjectEntry<T>;
    using typename Base::Builder;
    using typename Base::Rebinder;

    template <class F>
    Provider(QString name, F build) : Base(std::move(name), makeBuilder(std::move(build))) {}
    Provider(const di_detail::FamilyMember& m, Builder b, Rebinder r) : Base(m, std::move(b), std::move(r)) {}

    template <class F>
    ProviderOverride overrideWith(F build) const { return this->overrideWithBuilder(makeBuilder(std::move(build))); }
    // The lambda keeps its own share and returns the same object on each build, so changes made to
    // it survive a release and rebuild. A null value is accepted here and throws only when the
    // entry is built.
    ProviderOverride overrideWithValue(std::shared_ptr<T> value) const {
        return this->overrideWithBuilder([value](Ref&) { return value; });
    }

    template <class R>
    static std::shared_ptr<T> toResult(R&& r) { return di_detail::toSharedObject<T>(std::forward<R>(r)); }
    static T& view(EntryType& e) { return e.object(); }
    // The entry takes its id, name and builder by value, so the provider that `family(arg)`
    // returns may be gone while its entry lives on.
    std::unique_ptr<di_detail::Entry> createEntry(Container& c, const std::any* override) const {
        return std::make_unique<EntryType>(c, this->entryId(), this->name(), this->autoRelease(),
                                           this->builderFor(override));
    }

private:
    template <class F>
    static Builder makeBuilder(F build) {
        // std::function needs a copyable callable, so a `build` that captures a unique_ptr does
        // not compile.
        return [build = std::move(build)](Ref& ref) { return toResult(build(ref)); };
    }
};

}  // namespace qv
