#pragma once

#include "core/async/lifetime.h"
#include "core/async/stream.h"
#include "core/di/async_value.h"
#include "core/di/completer.h"
#include "core/di/entry.h"
#include "core/di/future_provider.h"
#include "core/di/notifier.h"
#include "core/di/notifier_provider.h"
#include "core/di/provider.h"
#include "core/di/provider_base.h"
#include "core/di/provider_cycle_error.h"
#include "core/di/provider_family.h"
#include "core/di/ref.h"
#include "core/di/stream_provider.h"
#include "core/di/ticker_provider.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace qv {

// Builds and shares the application's objects. Each provider's entry is built on first use and
// kept (family members: while watched). An entry that watches another is rebuilt when that one
// is rebuilt or announces a new state. Everything runs on the UI thread.
class Container {
public:
    explicit Container(std::vector<ProviderOverride> overrides = {});
    ~Container();
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // Current value: T& for an object entry, the state for a notifier entry, AsyncValue<T> for
    // future, stream and ticker entries. Builds the entry when needed; an object builder's
    // exception reaches the caller. A family member read this way without being watched is
    // released on the next turn of the event loop.
    template <class P>
    decltype(auto) read(const P& provider) {
        return P::view(builtEntry(provider));
    }

    // The notifier of a notifier entry, for its operations.
    template <class N>
    N& notifier(const NotifierProvider<N>& provider) {
        return builtEntry(provider).notifier();
    }

    // Calls `onChange` now with the current value and after every change, until the subscription
    // ends. Keeps a family member alive meanwhile.
    template <class P, class F>
    [[nodiscard]] Subscription listen(const P& provider, F onChange, bool fireImmediately = true) {
        using EntryType = typename P::EntryType;
        auto& entry = builtEntry(provider);
        auto listener = entry.addListener(typename EntryType::Callback(std::move(onChange)));
        retain(entry);
        const Lifetime::Alive alive = _life.alive();
        Subscription sub([this, alive, entryPtr = static_cast<di_detail::Entry*>(&entry), listener] {
            if (!alive || !listener->active) return;
            static_cast<EntryType*>(entryPtr)->removeListener(listener);
            unretain(*entryPtr);
        });
        if (fireImmediately) listener->callback(entry.current());
        return sub;
    }

    // listen() for as long as `context` lives; the usual way for a screen to watch.
    template <class P, class F>
    void watch(const P& provider, QObject* context, F onChange) {
        QPointer<QObject> guard(context);
        auto sub = std::make_shared<Subscription>(listen(
            provider, [guard, onChange = std::move(onChange)](auto&& value) {
                if (guard) onChange(std::forward<decltype(value)>(value));
            }));
        QObject::connect(context, &QObject::destroyed, _anchor.get(), [sub] { sub->cancel(); });
    }

    // Awaits the first settled outcome (data or error) of a future, stream or ticker entry;
    // at once when it has one and is not loading.
    template <class P>
    QCoro::Task<typename P::Value> future(const P& provider) {
        using T = typename P::Value;
        AsyncValue<T> now = read(provider);
        if (!now.isLoading()) co_return now.value();
        Completer<T> done;
        auto sub = listen(
            provider,
            [done](const AsyncValue<T>& v) mutable {
                if (v.isLoading()) return;
                if (v.hasError()) {
                    done.fail(v.error());
                } else {
                    done.complete(*v.valueOrNull());
                }
            },
            false);
        // A disposal fails the waiter rather than leaving it suspended for ever.
        const quint64 waiter = ++_waiterCounter;
        _waiters.emplace(waiter, [done]() mutable {
            done.fail(std::make_exception_ptr(std::runtime_error("container disposed")));
        });
        const Lifetime::Alive alive = _life.alive();
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(co_await done.wait());
        } catch (...) {
            error = std::current_exception();
        }
        if (alive) _waiters.erase(waiter);
        if (error) std::rethrow_exception(error);
        co_return std::move(*value);
    }

    // Drops the entry's value and rebuilds it (and every entry that watches it) now if it is
    // watched, else on next use. Async entries keep their last data while reloading.
    template <class P>
    void invalidate(const P& provider) {
        if (auto* e = findEntry(provider.entryId())) invalidateEntries({e});
    }

    // Whether the provider's entry exists and holds a value (for tests of release and rebuild).
    template <class P>
    bool isBuilt(const P& provider) const {
        auto it = _entries.find(provider.entryId());
        return it != _entries.end() && it->second->isBuilt();
    }

    // Runs every disposal action, newest first, then releases the values, newest first.
    // Reads after this throw.
    void dispose();
    bool isDisposed() const { return _disposed; }

private:
    friend class Ref;
    friend class di_detail::Entry;

    template <class P>
    typename P::EntryType& builtEntry(const P& provider) {
        auto& e = entryFor(provider.entryId(), [&](const std::any* override) {
            return provider.createEntry(*this, override);
        });
        ensureBuilt(e);
        scheduleReleaseIfUnused(e);
        return static_cast<typename P::EntryType&>(e);
    }

    di_detail::Entry* findEntry(const di_detail::EntryId& id) const;
    di_detail::Entry& entryFor(const di_detail::EntryId& id,
                               const std::function<std::unique_ptr<di_detail::Entry>(const std::any*)>& make);
    void ensureBuilt(di_detail::Entry& e);
    void link(di_detail::Entry& dependent, di_detail::Entry& dependency);
    void invalidateEntries(const std::vector<di_detail::Entry*>& roots);
    void onStateChanged(di_detail::Entry& e);
    void addDisposer(di_detail::Entry& e, std::function<void()> action);
    void runDisposers(di_detail::Entry& e);
    void teardown(di_detail::Entry& e);
    void retain(di_detail::Entry& e);
    void unretain(di_detail::Entry& e);
    bool wanted(const di_detail::Entry& e) const;
    void scheduleReleaseIfUnused(di_detail::Entry& e);
    void releaseIfUnused(const di_detail::EntryId& id);

    std::map<const void*, std::any> _overrides;
    std::map<di_detail::EntryId, std::unique_ptr<di_detail::Entry>> _entries;
    std::vector<di_detail::Entry*> _buildStack;
    std::map<quint64, std::function<void()>> _waiters;
    quint64 _waiterCounter = 0;
    std::unique_ptr<QObject> _anchor;
    // Ends at dispose: listeners and waiters still out touch nothing of the container after it.
    Lifetime _life;
    quint64 _buildCounter = 0;
    quint64 _disposerCounter = 0;
    bool _disposed = false;
};

template <class P>
decltype(auto) Ref::watch(const P& provider) {
    auto& c = container();
    auto& e = c.builtEntry(provider);
    c.link(_self, e);
    return P::view(e);
}

template <class P>
decltype(auto) Ref::read(const P& provider) {
    return container().read(provider);
}

template <class N>
N& Ref::notifier(const NotifierProvider<N>& provider) {
    return container().notifier(provider);
}

}  // namespace qv
