#pragma once

#include <memory>

namespace qv {

// The life of an object whose coroutines may still be waiting when it goes: on the database
// worker, on a socket, on a timer. Such a coroutine may be resumed after its object was freed
// (the database hands a closed error to every statement still out when it goes; a socket or a
// timer simply answers later), so it never keeps `this` across a wait. It takes `alive()` before
// its first wait and, after every wait and in every handler of an error, returns at once without
// touching its object when that object has gone. Whoever uses the object through a reference
// (the database, the print queue, the server client) goes with it, so nothing is done after
// that but returning.
//
// The owner declares its Lifetime as its last member, so that it ends before any other member
// goes, or calls end() first thing in its destructor; end() may also come earlier, when the
// owner is stopped for good. Everything runs on the UI thread.
class Lifetime {
public:
    // What a coroutine keeps: whether its owner is still there.
    class Alive {
    public:
        explicit operator bool() const { return *_flag; }

    private:
        friend class Lifetime;
        explicit Alive(std::shared_ptr<const bool> flag) : _flag(std::move(flag)) {}
        std::shared_ptr<const bool> _flag;
    };

    Lifetime() = default;
    ~Lifetime() { end(); }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    Alive alive() const { return Alive(_flag); }
    // Every coroutine of the owner stops at its next resumption.
    void end() { *_flag = false; }
    bool ended() const { return !*_flag; }

private:
    std::shared_ptr<bool> _flag = std::make_shared<bool>(true);
};

}  // namespace qv
