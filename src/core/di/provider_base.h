#pragma once

#include "core/di/entry.h"

#include <QString>

#include <any>
#include <functional>
#include <utility>

namespace qv {

// Replaces the builder of a provider (or of a whole family) in one container; made by the
// provider's overrideWith and handed to the Container's constructor. Tests use it.
struct ProviderOverride {
    const void* owner = nullptr;
    std::any builder;
};

// Marks a provider whose entry goes once nothing watches it, like a family member's: the next
// watcher computes it afresh instead of seeing what an earlier one loaded.
struct AutoDispose {};
inline constexpr AutoDispose autoDispose{};

namespace di_detail {

// Identity of one member of a family: the family and the key of its argument.
struct FamilyMember {
    const void* family = nullptr;
    QString key;
    QString name;
};

// What every provider has: the entry it stands for, its name, and whether its entry goes
// once nothing watches it (family members do). Providers are identified by address, so they
// are neither copied nor moved: declare them as global constants, pass them by reference.
class ProviderBase {
public:
    explicit ProviderBase(QString name, bool autoRelease = false)
        : _id{this, {}}, _name(std::move(name)), _autoRelease(autoRelease) {}
    explicit ProviderBase(const FamilyMember& m) : _id{m.family, m.key}, _name(m.name), _autoRelease(true) {}
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;

    const EntryId& entryId() const { return _id; }
    const void* owner() const { return _id.owner; }
    const QString& name() const { return _name; }
    bool autoRelease() const { return _autoRelease; }

private:
    EntryId _id;
    QString _name;
    bool _autoRelease = false;
};

// A provider built by a function of the Ref, with the plumbing for overrides and families.
template <class R>
class BuilderProvider : public ProviderBase {
public:
    using Result = R;
    using Builder = std::function<R(Ref&)>;
    // Turns a family's override into this member's builder (binds the member's argument).
    using Rebinder = std::function<Builder(const std::any&)>;

    BuilderProvider(QString name, Builder builder, bool autoRelease = false)
        : ProviderBase(std::move(name), autoRelease), _builder(std::move(builder)) {}
    BuilderProvider(const FamilyMember& member, Builder builder, Rebinder rebind)
        : ProviderBase(member), _builder(std::move(builder)), _rebind(std::move(rebind)) {}

    // The builder in force: the override's when there is one.
    Builder builderFor(const std::any* override) const {
        if (!override) return _builder;
        if (_rebind) return _rebind(*override);
        return std::any_cast<Builder>(*override);
    }

protected:
    ProviderOverride overrideWithBuilder(Builder builder) const { return {owner(), std::any(std::move(builder))}; }

private:
    Builder _builder;
    Rebinder _rebind;
};

}  // namespace di_detail
}  // namespace qv
