/*
 * Connects a Notifier to a container entry. NotifierProvider wraps the caller's function as a
 * Builder, and createEntry passes it to a NotifierEntry, which runs it in build and subscribes to
 * the result. From then on a setState on that notifier reaches stateChanged, and current reads the
 * new state straight from the notifier.
 */
#pragma once

#include "core/di/notifier.h"
#include "core/di/provider.h"

namespace qv {

namespace di_detail {

// Notifier entry: builds a notifier; listeners and watchers follow its state.
template <class N>
class NotifierEntry : public ListenedEntry<const typename N::State&> {
public:
    using State = typename N::State;
    using Builder = std::function<std::shared_ptr<N>(Ref&)>;
    NotifierEntry(Container& c, EntryId id, QString name, bool autoRelease, Builder builder)
        : ListenedEntry<const State&>(c, std::move(id), std::move(name), autoRelease), _builder(std::move(builder)) {}

    // Needs a finished build with no release since: _notifier is null at other times. The same
    // holds for current.
    N& notifier() { return *_notifier; }
    const State& current() override { return _notifier->state(); }

protected:
    void build() override {
        // Kept in a local until it is checked and listened to, so a builder that throws or returns
        // null leaves both members as they were.
        auto n = _builder(this->ref());
        if (!n) throw std::logic_error(("provider " + this->name() + " built no notifier").toStdString());
        _subscription = n->listen([this](const State&) { this->stateChanged(); });
        _notifier = std::move(n);
    }
    void release() override {
        // Whoever else holds the shared_ptr can keep the notifier alive past the reset; cancelling
        // stops it from calling into this entry.
        _subscription.cancel();
        _notifier.reset();
    }

private:
    Builder _builder;
    std::shared_ptr<N> _notifier;
    Subscription _subscription;
};

}  // namespace di_detail

// A notifier entry. N derives from Notifier<S>. Reading or watching gives the state;
// Container::notifier / Ref::notifier give the notifier for its operations.
template <class N>
class NotifierProvider : public di_detail::BuilderProvider<std::shared_ptr<N>> {
    using Base = di_detail::BuilderProvider<std::shared_ptr<N>>;

public:
    using EntryType = di_detail::NotifierEntry<N>;
    using State = typename N::State;
    using typename Base::Builder;
    using typename Base::Rebinder;

    template <class F>
    NotifierProvider(QString name, F build) : Base(std::move(name), makeBuilder(std::move(build))) {}
    NotifierProvider(const di_detail::FamilyMember& m, Builder b, Rebinder r) : Base(m, std::move(b), std::move(r)) {}

    template <class F>
    ProviderOverride overrideWith(F build) const { return this->overrideWithBuilder(makeBuilder(std::move(build))); }

    template <class R>
    static std::shared_ptr<N> toResult(R&& r) { return di_detail::toSharedObject<N>(std::forward<R>(r)); }
    static const State& view(EntryType& e) { return e.current(); }
    std::unique_ptr<di_detail::Entry> createEntry(Container& c, const std::any* override) const {
        return std::make_unique<EntryType>(c, this->entryId(), this->name(), this->autoRelease(),
                                           this->builderFor(override));
    }

private:
    template <class F>
    static Builder makeBuilder(F build) {
        // Notifier can be neither copied nor moved, so `build` normally returns a pointer here,
        // not an N by value.
        return [build = std::move(build)](Ref& ref) { return toResult(build(ref)); };
    }
};

}  // namespace qv
