#pragma once

#include "core/di/async_entry.h"
#include "core/di/provider_base.h"
#include "core/di/ref.h"

#include <QCoroTask>

#include <memory>

namespace qv {

namespace di_detail {

// Future entry: runs one asynchronous computation per build and holds its outcome.
template <class T>
class FutureEntry : public AsyncEntry<T> {
public:
    using Builder = std::function<QCoro::Task<T>(Ref&)>;
    FutureEntry(Container& c, EntryId id, QString name, bool autoRelease, Builder builder)
        : AsyncEntry<T>(c, std::move(id), std::move(name), autoRelease), _builder(std::move(builder)) {}

protected:
    void build() override {
        const auto generation = this->startLoading();
        QCoro::Task<T> task;
        try {
            task = _builder(this->ref());
        } catch (...) {
            this->deliverError(generation, std::current_exception());
            return;
        }
        auto running = run(this, this->aliveToken(), generation, std::move(task));
        (void)running;  // runs on by itself; the outcome comes back through deliver
    }

private:
    static QCoro::Task<void> run(FutureEntry* self, Lifetime::Alive alive, quint64 generation,
                                 QCoro::Task<T> task) {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        if (!alive) co_return;
        if (error) {
            self->deliverError(generation, error);
        } else {
            self->deliverData(generation, std::move(*value));
        }
    }

    Builder _builder;
};

}  // namespace di_detail

// A future entry: computed once when first read, held as loading / data / error; invalidate()
// computes it again (keeping the last data meanwhile). A result that arrives after a newer
// build started is dropped. The builder should use its Ref before its first co_await.
template <class T>
class FutureProvider : public di_detail::BuilderProvider<QCoro::Task<T>> {
    using Base = di_detail::BuilderProvider<QCoro::Task<T>>;

public:
    using Value = T;
    using EntryType = di_detail::FutureEntry<T>;
    using typename Base::Builder;
    using typename Base::Rebinder;

    template <class F>
    FutureProvider(QString name, F build) : Base(std::move(name), Builder(std::move(build))) {}
    template <class F>
    FutureProvider(QString name, AutoDispose, F build) : Base(std::move(name), Builder(std::move(build)), true) {}
    FutureProvider(const di_detail::FamilyMember& m, Builder b, Rebinder r) : Base(m, std::move(b), std::move(r)) {}

    template <class F>
    ProviderOverride overrideWith(F build) const { return this->overrideWithBuilder(Builder(std::move(build))); }

    static QCoro::Task<T> toResult(QCoro::Task<T>&& task) { return std::move(task); }
    static AsyncValue<T> view(di_detail::AsyncEntry<T>& e) { return e.state(); }
    std::unique_ptr<di_detail::Entry> createEntry(Container& c, const std::any* override) const {
        return std::make_unique<EntryType>(c, this->entryId(), this->name(), this->autoRelease(),
                                           this->builderFor(override));
    }
};

}  // namespace qv
