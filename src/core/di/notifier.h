#pragma once

#include "core/async/stream.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qv {

// A state value and the announcement of its changes. Every set announces, equal or not.
// Held by a notifier entry of the container; screens watch the state and call the
// subclass's operations.
template <class S>
class Notifier {
public:
    using State = S;

    explicit Notifier(S initial = S{}) : _state(std::move(initial)) {}
    virtual ~Notifier() { _listeners->clear(); }
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    const S& state() const { return _state; }

    // Replaces the state and tells every listener, in the order they started listening.
    void setState(S state) {
        _state = std::move(state);
        auto listeners = _listeners;  // a listener may stop listening while being told
        const auto snapshot = *listeners;
        for (const auto& l : snapshot) {
            if (l->active) l->onChange(_state);
        }
    }

    // Calls `onChange` after every set until the subscription ends.
    [[nodiscard]] Subscription listen(std::function<void(const S&)> onChange) {
        auto l = std::make_shared<Listener>(Listener{std::move(onChange), true});
        _listeners->push_back(l);
        std::weak_ptr<std::vector<std::shared_ptr<Listener>>> list = _listeners;
        return Subscription([l, list] {
            l->active = false;
            if (auto ls = list.lock()) std::erase(*ls, l);
        });
    }

    // The state changes as a stream (the current state is not replayed).
    Stream<S> changes() {
        return Stream<S>([this](Sink<S> sink) { return listen([sink](const S& s) { sink.data(s); }); });
    }

private:
    struct Listener {
        std::function<void(const S&)> onChange;
        bool active;
    };
    S _state;
    std::shared_ptr<std::vector<std::shared_ptr<Listener>>> _listeners =
        std::make_shared<std::vector<std::shared_ptr<Listener>>>();
};

}  // namespace qv
