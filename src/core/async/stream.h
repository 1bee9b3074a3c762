#pragma once

#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace qv {

// A cancellable listening handle. Destroying or cancelling it stops delivery at once.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : _cancel(std::make_shared<std::function<void()>>(std::move(cancel))) {}
    Subscription(Subscription&& o) noexcept : _cancel(std::move(o._cancel)) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) { cancel(); _cancel = std::move(o._cancel); }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (_cancel) {
            auto c = std::move(_cancel);
            _cancel.reset();
            if (*c) (*c)();
        }
    }
    bool active() const { return static_cast<bool>(_cancel); }

private:
    std::shared_ptr<std::function<void()>> _cancel;
};

// Where a stream delivers: data and error callbacks, both on the UI thread.
template <class T>
struct Sink {
    std::function<void(const T&)> onData;
    std::function<void(std::exception_ptr)> onError;

    void data(const T& v) const { if (onData) onData(v); }
    void error(std::exception_ptr e) const { if (onError) onError(std::move(e)); }
};

// A description of a sequence of values over time (a watched query, a watched setting).
// Every listen starts its own source; the values reach the listener until the subscription
// ends. Streams are cheap values and can be copied and mapped freely.
template <class T>
class Stream {
public:
    using Value = T;
    using Start = std::function<Subscription(Sink<T>)>;

    Stream() = default;
    explicit Stream(Start start) : _start(std::move(start)) {}

    bool valid() const { return static_cast<bool>(_start); }

    // Delivery stops when the subscription goes or when `context` is destroyed.
    Subscription listen(QObject* context, std::function<void(const T&)> onData,
                        std::function<void(std::exception_ptr)> onError = {}) const {
        QPointer<QObject> guard(context);
        const bool guarded = context != nullptr;
        auto alive = std::make_shared<bool>(true);
        Sink<T> sink{
            [guard, guarded, alive, onData = std::move(onData)](const T& v) {
                if (!*alive || (guarded && !guard)) return;
                if (onData) onData(v);
            },
            [guard, guarded, alive, onError = std::move(onError)](std::exception_ptr e) {
                if (!*alive || (guarded && !guard)) return;
                if (onError) onError(std::move(e));
            }};
        auto inner = std::make_shared<Subscription>(_start(std::move(sink)));
        return Subscription([alive, inner] {
            *alive = false;
            inner->cancel();
        });
    }

    template <class F>
    auto map(F f) const -> Stream<std::invoke_result_t<F, const T&>> {
        using U = std::invoke_result_t<F, const T&>;
        auto start = _start;
        return Stream<U>([start, f](Sink<U> sink) {
            return start(Sink<T>{
                [sink, f](const T& v) {
                    std::exception_ptr failure;
                    try {
                        sink.data(f(v));
                        return;
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    sink.error(failure);
                },
                [sink](std::exception_ptr e) { sink.error(std::move(e)); }});
        });
    }

    Subscription start(Sink<T> sink) const { return _start(std::move(sink)); }

private:
    Start _start;
};

}  // namespace qv
