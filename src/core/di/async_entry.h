#pragma once

#include "core/di/async_value.h"
#include "core/di/entry.h"

namespace qv::di_detail {

// Common part of future, stream and ticker entries: an AsyncValue that keeps its last data
// across rebuilds, and a generation that tells current results from out-of-date ones.
template <class T>
class AsyncEntry : public ListenedEntry<const AsyncValue<T>&> {
public:
    using Value = T;
    using ListenedEntry<const AsyncValue<T>&>::ListenedEntry;

    const AsyncValue<T>& state() const { return _state; }
    const AsyncValue<T>& current() override { return _state; }

protected:
    // Starts a new build: loading again (keeping the data), and a new generation.
    quint64 startLoading() {
        _state = AsyncValue<T>::reloading(_state);
        return ++_generation;
    }
    // A result of the build of `generation`; dropped when a newer build (or a release) came.
    void deliver(quint64 generation, AsyncValue<T> value) {
        if (generation != _generation) return;
        _state = std::move(value);
        if (!this->building()) this->stateChanged();
    }
    void deliverData(quint64 generation, T value) { deliver(generation, AsyncValue<T>::data(std::move(value))); }
    void deliverError(quint64 generation, std::exception_ptr error) {
        deliver(generation, AsyncValue<T>::errorAfter(_state, std::move(error)));
    }
    void release() override { ++_generation; }

private:
    AsyncValue<T> _state = AsyncValue<T>::loading();
    quint64 _generation = 0;
};

}  // namespace qv::di_detail
