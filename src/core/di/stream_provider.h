#pragma once

#include "core/async/stream.h"
#include "core/di/async_entry.h"
#include "core/di/provider_base.h"
#include "core/di/ref.h"

#include <stdexcept>

namespace qv {

namespace di_detail {

// Stream entry: listens to the stream its builder gives and holds the latest outcome.
template <class T>
class StreamEntry : public AsyncEntry<T> {
public:
    using Builder = std::function<Stream<T>(Ref&)>;
    StreamEntry(Container& c, EntryId id, QString name, bool autoRelease, Builder builder)
        : AsyncEntry<T>(c, std::move(id), std::move(name), autoRelease), _builder(std::move(builder)) {}

protected:
    void build() override {
        const auto generation = this->startLoading();
        try {
            Stream<T> stream = _builder(this->ref());
            if (!stream.valid()) throw std::logic_error(("provider " + this->name() + " built no stream").toStdString());
            auto alive = this->aliveToken();
            _subscription = stream.listen(
                nullptr,
                [this, alive, generation](const T& v) {
                    if (alive) this->deliverData(generation, v);
                },
                [this, alive, generation](std::exception_ptr e) {
                    if (alive) this->deliverError(generation, std::move(e));
                });
        } catch (...) {
            this->deliverError(generation, std::current_exception());
        }
    }
    void release() override {
        AsyncEntry<T>::release();
        _subscription.cancel();
    }

private:
    Builder _builder;
    Subscription _subscription;
};

}  // namespace di_detail

// A stream entry, fed by a watched query or a watched setting: loading until the first value,
// then the latest value or error (an error keeps the last value). Values that the previous
// build's stream delivers after a rebuild are dropped.
template <class T>
class StreamProvider : public di_detail::BuilderProvider<Stream<T>> {
    using Base = di_detail::BuilderProvider<Stream<T>>;

public:
    using Value = T;
    using EntryType = di_detail::StreamEntry<T>;
    using typename Base::Builder;
    using typename Base::Rebinder;

    template <class F>
    StreamProvider(QString name, F build) : Base(std::move(name), Builder(std::move(build))) {}
    StreamProvider(const di_detail::FamilyMember& m, Builder b, Rebinder r) : Base(m, std::move(b), std::move(r)) {}

    template <class F>
    ProviderOverride overrideWith(F build) const { return this->overrideWithBuilder(Builder(std::move(build))); }

    static Stream<T> toResult(Stream<T> stream) { return stream; }
    static AsyncValue<T> view(di_detail::AsyncEntry<T>& e) { return e.state(); }
    std::unique_ptr<di_detail::Entry> createEntry(Container& c, const std::any* override) const {
        return std::make_unique<EntryType>(c, this->entryId(), this->name(), this->autoRelease(),
                                           this->builderFor(override));
    }
};

}  // namespace qv
