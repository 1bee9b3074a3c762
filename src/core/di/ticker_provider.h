#pragma once

#include "core/di/async_entry.h"
#include "core/di/provider_base.h"
#include "core/di/ref.h"

#include <QDateTime>
#include <QTimer>

#include <chrono>
#include <memory>

namespace qv {

// How a ticker ticks: every `interval`, the value `clock()` gives at that moment.
struct TickerSpec {
    std::chrono::milliseconds interval{1000};
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
};

namespace di_detail {

// Ticker entry: loading until the first tick, which comes after one interval.
class TickerEntry : public AsyncEntry<QDateTime> {
public:
    using Builder = std::function<TickerSpec(Ref&)>;
    TickerEntry(Container& c, EntryId id, QString name, bool autoRelease, Builder builder)
        : AsyncEntry<QDateTime>(c, std::move(id), std::move(name), autoRelease), _builder(std::move(builder)) {}

protected:
    void build() override {
        const auto generation = startLoading();
        TickerSpec spec = _builder(ref());
        _timer = std::make_unique<QTimer>();
        _timer->setInterval(spec.interval);
        QObject::connect(_timer.get(), &QTimer::timeout, _timer.get(), [this, generation, clock = spec.clock] {
            deliverData(generation, clock());
        });
        _timer->start();
    }
    void release() override {
        AsyncEntry<QDateTime>::release();
        _timer.reset();
    }

private:
    Builder _builder;
    std::unique_ptr<QTimer> _timer;
};

}  // namespace di_detail

// A ticker entry: the time every interval, for labels such as "hace 5 min".
// `TickerProvider minuteTickProvider{"minuteTick", std::chrono::seconds(30)};`
class TickerProvider : public di_detail::BuilderProvider<TickerSpec> {
    using Base = di_detail::BuilderProvider<TickerSpec>;

public:
    using Value = QDateTime;
    using EntryType = di_detail::TickerEntry;

    TickerProvider(QString name, std::chrono::milliseconds interval,
                   std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); })
        : Base(std::move(name), [interval, clock](Ref&) { return TickerSpec{interval, clock}; }) {}
    TickerProvider(const di_detail::FamilyMember& m, Builder b, Rebinder r) : Base(m, std::move(b), std::move(r)) {}

    // Tests give a short interval and a fixed clock.
    ProviderOverride overrideWith(TickerSpec spec) const {
        return overrideWithBuilder([spec](Ref&) { return spec; });
    }

    static TickerSpec toResult(TickerSpec spec) { return spec; }
    static AsyncValue<QDateTime> view(di_detail::AsyncEntry<QDateTime>& e) { return e.state(); }
    std::unique_ptr<di_detail::Entry> createEntry(Container& c, const std::any* override) const {
        return std::make_unique<EntryType>(c, entryId(), name(), autoRelease(), builderFor(override));
    }
};

}  // namespace qv
