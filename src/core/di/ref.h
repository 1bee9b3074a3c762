#pragma once

#include "core/di/entry.h"

#include <functional>

namespace qv {

template <class N>
class NotifierProvider;

// What a builder gets: access to other entries and to its own disposal. `watch` makes this
// entry depend on the other one (a rebuild or a new state there rebuilds this entry); `read`
// takes the current value without depending on it. The template members are defined in
// container.h, which users include.
class Ref {
public:
    explicit Ref(di_detail::Entry& self) : _self(self) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    template <class P>
    decltype(auto) watch(const P& provider);
    template <class P>
    decltype(auto) read(const P& provider);
    template <class N>
    N& notifier(const NotifierProvider<N>& provider);

    // Runs `action` when this entry is rebuilt, released or the container disposed; actions
    // run newest first, before any value is released.
    void onDispose(std::function<void()> action);

    Container& container() const;

private:
    di_detail::Entry& _self;
};

}  // namespace qv
