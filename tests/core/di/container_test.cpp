/*
 * Exercises the dependency container: lazy building, caching, watching, invalidation, overrides
 * and disposal, for plain, notifier, stream, future and ticker providers. Builders count their
 * runs or log their disposal, so a test can tell a cached value from a rebuilt one. ManualStream
 * and Completer let a test decide when asynchronous results arrive, including results from a
 * computation already replaced. The counters are globals shared between tests, so a test that
 * checks one resets it first. Releasing an unwatched family member waits for the event loop, hence
 * the processEvents calls.
 */
#include "core/di/container.h"
#include "support/await.h"
#include "support/wait.h"

#include <QCoroTimer>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

using namespace qv;

namespace {

// A hand-driven source: every listen opens a channel the test can push into.
template <class T>
struct ManualStream {
    // One sink per listen, in order of opening. Sinks stay here after a cancel, so a test can
    // still push into an outdated channel.
    std::vector<Sink<T>> sinks;
    int cancelled = 0;
    Stream<T> stream() {
        // Both lambdas keep a pointer to this object, so it must stay at one address and outlive
        // the container that listens to it.
        return Stream<T>([this](Sink<T> s) {
            sinks.push_back(s);
            return Subscription([this] { ++cancelled; });
        });
    }
};

// A value that can report its own destruction. With no log it stays silent; with one, the log must
// outlive the object.
struct Counted {
    explicit Counted(int v, std::vector<QString>* log = nullptr, QString name = {})
        : value(v), log(log), name(std::move(name)) {}
    ~Counted() {
        if (log) log->push_back("destroy " + name);
    }
    int value;
    std::vector<QString>* log;
    QString name;
};

class IntNotifier : public Notifier<int> {
public:
    IntNotifier() : Notifier<int>(0) {}
    void bump() { setState(state() + 1); }
};

// The built value equals the number of builds so far, so a second build would show in the value as
// well as in the counter.
int objectBuilds = 0;
const Provider<Counted> counterProvider{"counter", [](Ref&) {
    ++objectBuilds;
    return Counted(objectBuilds);
}};

int familyBuilds = 0;
std::vector<int> familyDisposed;
const ProviderFamilyOf<Counted, int> squareFamily{"square", [](Ref& ref, int n) {
    ++familyBuilds;
    // Captures n by value, because the action runs long after the builder has returned.
    ref.onDispose([n] { familyDisposed.push_back(n); });
    return Counted(n * n);
}};

int flakyBuilds = 0;
const Provider<Counted> flakyProvider{"flaky", [](Ref&) {
    // The count goes up before the throw, so the retry is build 2 and returns 2.
    if (++flakyBuilds == 1) throw std::runtime_error("first build fails");
    return Counted(flakyBuilds);
}};

const NotifierProvider<IntNotifier> levelProvider{"level", [](Ref&) { return std::make_shared<IntNotifier>(); }};

int derivedBuilds = 0;
const Provider<Counted> derivedProvider{"derived", [](Ref& ref) {
    ++derivedBuilds;
    // Watching, rather than reading, ties this entry to the level: a change of level runs this
    // builder again.
    return Counted(ref.watch(levelProvider) * 10);
}};

// The two builders name each other, so both are declared ahead. The names are used inside the
// lambdas, which run on a read, after both providers have been initialised.
extern const Provider<Counted> cycleA;
extern const Provider<Counted> cycleB;
const Provider<Counted> cycleA{"a", [](Ref& ref) { return Counted(ref.watch(cycleB).value); }};
const Provider<Counted> cycleB{"b", [](Ref& ref) { return Counted(ref.watch(cycleA).value); }};

}  // namespace

TEST(Container, BuildsEachEntryOnceOnFirstUse) {
    objectBuilds = 0;
    Container c;
    EXPECT_FALSE(c.isBuilt(counterProvider));
    EXPECT_EQ(objectBuilds, 0);
    Counted& a = c.read(counterProvider);
    Counted& b = c.read(counterProvider);
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(objectBuilds, 1);
    // Each container has its own entries.
    Container other;
    // The first container's value is still alive here, so a different address proves a separate
    // object.
    EXPECT_NE(&other.read(counterProvider), &a);
    EXPECT_EQ(objectBuilds, 2);
}

TEST(Container, FamilyMembersArePerArgumentAndReleasedWhenUnwatched) {
    familyBuilds = 0;
    familyDisposed.clear();
    Container c;
    // Owner of the watch on member 3. Declared after the container, so it is destroyed first.
    QObject screen;
    int seen3 = 0;
    c.watch(squareFamily(3), &screen, [&](Counted& v) { seen3 = v.value; });
    EXPECT_EQ(seen3, 9);
    EXPECT_EQ(c.read(squareFamily(4)).value, 16);
    EXPECT_EQ(familyBuilds, 2);
    // Member 3 is already built and watched, so both reads give the same object and the build
    // count does not move.
    EXPECT_EQ(&c.read(squareFamily(3)), &c.read(squareFamily(3)));

    // 4 was only read: it goes on the next turn of the event loop; 3 is watched and stays.
    QCoreApplication::processEvents();
    EXPECT_FALSE(c.isBuilt(squareFamily(4)));
    EXPECT_TRUE(c.isBuilt(squareFamily(3)));
    EXPECT_EQ(familyDisposed, std::vector<int>{4});

    {
        // A second watcher on 3 that ends with this block; the release must wait for the last
        // watcher, not the first one to leave.
        auto sub = c.listen(squareFamily(3), [](Counted&) {});
        QObject* gone = new QObject;
        c.watch(squareFamily(5), gone, [](Counted&) {});
        delete gone;  // the screen goes, so does its watch
        QCoreApplication::processEvents();
        EXPECT_FALSE(c.isBuilt(squareFamily(5)));
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(c.isBuilt(squareFamily(3)));  // still watched by `screen`
    // Members 3, 4 and 5, one build each.
    EXPECT_EQ(familyBuilds, 3);

    // Watching again after the release builds anew.
    auto sub = c.listen(squareFamily(4), [](Counted&) {});
    EXPECT_EQ(familyBuilds, 4);
}

// Between the two listens nobody watches member 7, but its release is left to the event loop. By
// the time the loop runs there is a watcher again, so the member is kept and not rebuilt.
TEST(Container, StopAndStartWatchingInOneTurnKeepsTheMember) {
    familyBuilds = 0;
    Container c;
    {
        auto first = c.listen(squareFamily(7), [](Counted&) {});
    }
    auto second = c.listen(squareFamily(7), [](Counted&) {});
    QCoreApplication::processEvents();
    EXPECT_TRUE(c.isBuilt(squareFamily(7)));
    EXPECT_EQ(familyBuilds, 1);
}

TEST(Container, OverridesReplaceProvidersAndFamilies) {
    auto fixed = std::make_shared<Counted>(42);
    // A value override hands out the very object given, while a family override swaps the builder
    // for all arguments. Both belong to this container: the plain one below still squares 6 to 36.
    Container c({counterProvider.overrideWithValue(fixed),
                 squareFamily.overrideWith([](Ref&, int n) { return Counted(-n); })});
    EXPECT_EQ(&c.read(counterProvider), fixed.get());
    EXPECT_EQ(c.read(squareFamily(6)).value, -6);
    Container plain;
    EXPECT_EQ(plain.read(squareFamily(6)).value, 36);
}

TEST(Container, AThrowingBuilderIsNotCached) {
    flakyBuilds = 0;
    Container c;
    EXPECT_THROW(c.read(flakyProvider), std::runtime_error);
    // The failed build leaves no entry behind, so the next read runs the builder again instead of
    // repeating the error.
    EXPECT_FALSE(c.isBuilt(flakyProvider));
    EXPECT_EQ(c.read(flakyProvider).value, 2);
    EXPECT_EQ(c.read(flakyProvider).value, 2);
    EXPECT_EQ(flakyBuilds, 2);
}

TEST(Container, ACycleIsAClearError) {
    Container c;
    try {
        c.read(cycleA);
        FAIL() << "expected a cycle error";
    } catch (const ProviderCycleError& e) {
        // The path starts at the provider that was read and ends where the loop closes.
        EXPECT_EQ(e.path(), "a -> b -> a");
    }
}

// Each builder watches its dependency before registering its own action, so registration runs
// base, middle, top 1, top 2 and disposal runs in reverse. No value is destroyed until the last
// action has run, so an action may still use values it depends on. Values then go from dependent
// to dependency.
TEST(Container, DisposalActionsRunNewestFirstBeforeAnyValueIsReleased) {
    std::vector<QString> log;
    Provider<Counted> base{"base", [&](Ref& ref) {
        ref.onDispose([&] { log.push_back("dispose base"); });
        // Returned as a shared pointer, so no temporary Counted adds a destroy line to the log.
        return std::make_shared<Counted>(1, &log, "base");
    }};
    Provider<Counted> middle{"middle", [&](Ref& ref) {
        int v = ref.watch(base).value;
        ref.onDispose([&] { log.push_back("dispose middle"); });
        return std::make_shared<Counted>(v + 1, &log, "middle");
    }};
    Provider<Counted> top{"top", [&](Ref& ref) {
        int v = ref.watch(middle).value;
        ref.onDispose([&] { log.push_back("dispose top 1"); });
        ref.onDispose([&] { log.push_back("dispose top 2"); });
        return std::make_shared<Counted>(v + 1, &log, "top");
    }};
    {
        // The inner scope destroys the container before the log is compared.
        Container c;
        EXPECT_EQ(c.read(top).value, 3);
    }
    EXPECT_EQ(log, (std::vector<QString>{"dispose top 2", "dispose top 1", "dispose middle", "dispose base",
                                         "destroy top", "destroy middle", "destroy base"}));
}

TEST(Container, NotifierAnnouncesEverySetAndRebuildsItsWatchers) {
    derivedBuilds = 0;
    Container c;
    std::vector<int> states;
    auto sub = c.listen(levelProvider, [&](const int& s) { states.push_back(s); });
    std::vector<int> derived;
    auto sub2 = c.listen(derivedProvider, [&](Counted& d) { derived.push_back(d.value); });
    c.notifier(levelProvider).bump();
    c.notifier(levelProvider).setState(1);  // equal value: still announced
    // The first element is the current state, delivered on listen; the others come from bump and
    // from setting 1 again.
    EXPECT_EQ(states, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(derived, (std::vector<int>{0, 10, 10}));
    // One build on listen and one for each of the two announcements.
    EXPECT_EQ(derivedBuilds, 3);
    EXPECT_EQ(c.read(levelProvider), 1);
}

TEST(Container, InvalidatingRebuildsWatchersAndTellsTheirListeners) {
    int builds = 0;
    Provider<Counted> source{"source", [&](Ref&) { return Counted(++builds); }};
    Provider<Counted> twice{"twice", [&](Ref& ref) { return Counted(ref.watch(source).value * 2); }};
    Container c;
    std::vector<int> seen;
    auto sub = c.listen(twice, [&](Counted& v) { seen.push_back(v.value); });
    c.invalidate(source);
    // The source goes from 1 to 2, so the doubled value goes from 2 to 4. The listener hears of it
    // within the invalidate call, with no turn of the event loop.
    EXPECT_EQ(seen, (std::vector<int>{2, 4}));
}

TEST(Container, StreamEntryDropsResultsOfAnOutdatedStream) {
    // The map creates a source when a level is first asked for, and its nodes do not move, so the
    // pointers held by earlier streams stay valid.
    std::map<int, ManualStream<QString>> sources;
    StreamProvider<QString> labels{"labels", [&](Ref& ref) { return sources[ref.watch(levelProvider)].stream(); }};
    Container c;
    std::vector<QString> seen;
    auto sub = c.listen(labels, [&](const AsyncValue<QString>& v) {
        // Loading is tested first, because a reloading value can still carry the previous data.
        // The last branch is reached with data present, so the dereference holds.
        seen.push_back(v.isLoading() ? "loading" : v.hasError() ? "error" : *v.valueOrNull());
    });
    ASSERT_EQ(sources[0].sinks.size(), 1u);
    sources[0].sinks[0].data("zero");
    c.notifier(levelProvider).bump();  // rebuild: a new stream for level 1
    EXPECT_EQ(sources[0].cancelled, 1);
    ASSERT_EQ(sources[1].sinks.size(), 1u);
    sources[0].sinks[0].data("late zero");  // arrives after the rebuild: dropped
    sources[1].sinks[0].data("one");
    EXPECT_EQ(seen, (std::vector<QString>{"loading", "zero", "loading", "one"}));
}

TEST(Container, AsyncValueKeepsLastDataWhileReloadingAndAfterAnError) {
    ManualStream<int> src;
    StreamProvider<int> numbers{"numbers", [&](Ref&) { return src.stream(); }};
    Container c;
    auto sub = c.listen(numbers, [](const AsyncValue<int>&) {});
    src.sinks[0].data(5);
    src.sinks[0].error(std::make_exception_ptr(std::runtime_error("disk")));
    AsyncValue<int> v = c.read(numbers);
    EXPECT_TRUE(v.hasError());
    EXPECT_EQ(v.errorText(), "los datos guardados en este equipo no se pudieron leer.");  // the detail goes to the log
    ASSERT_NE(v.valueOrNull(), nullptr);
    EXPECT_EQ(*v.valueOrNull(), 5);

    // Reopens the stream as sinks[1]. Until it delivers, the value is loading and still shows 5.
    c.invalidate(numbers);
    v = c.read(numbers);
    EXPECT_TRUE(v.isLoading());
    EXPECT_EQ(*v.valueOrNull(), 5);
    src.sinks[1].data(6);
    EXPECT_EQ(c.read(numbers).value(), 6);
    EXPECT_FALSE(c.read(numbers).hasError());
}

TEST(Container, FutureEntryIsComputedOnceAndAnOutdatedResultIsDropped) {
    std::vector<Completer<int>> pending;
    // Each computation waits on its own completer, so the test chooses the order in which they
    // finish.
    FutureProvider<int> answer{"answer", [&](Ref&) -> QCoro::Task<int> {
        pending.emplace_back();
        return pending.back().wait();
    }};
    Container c;
    auto sub = c.listen(answer, [](const AsyncValue<int>&) {});
    EXPECT_EQ(c.read(answer).isLoading(), true);
    c.read(answer);
    ASSERT_EQ(pending.size(), 1u);
    c.invalidate(answer);
    ASSERT_EQ(pending.size(), 2u);
    pending[1].complete(2);
    ASSERT_TRUE(test::waitUntil([&] { return !c.read(answer).isLoading(); }));
    pending[0].complete(1);  // the first computation ends last: out of date
    // Gives the late result turns of the event loop to arrive in; without them the check below
    // could pass before it had a chance to interfere.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(c.read(answer).value(), 2);
}

TEST(Container, FutureAwaitsTheFirstSettledValue) {
    ManualStream<int> src;
    StreamProvider<int> numbers{"numbers", [&](Ref&) { return src.stream(); }};
    FutureProvider<int> failing{"failing", [](Ref&) -> QCoro::Task<int> {
        // Suspends first, so the error comes out of a running task and not out of the builder
        // call.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        throw std::runtime_error("no answer");
    }};
    Container c;
    auto task = c.future(numbers);
    // Fires from the event loop that the await below runs, so the future is still pending when it
    // is awaited.
    QTimer::singleShot(5, [&] { src.sinks[0].data(8); });
    EXPECT_EQ(test::await(std::move(task)), 8);
    EXPECT_EQ(test::await(c.future(numbers)), 8);  // settled: at once
    EXPECT_THROW(test::await(c.future(failing)), std::runtime_error);
}

TEST(Container, TickerTicksAfterOnePeriod) {
    TickerProvider tick{"tick", std::chrono::hours(1)};
    const QDateTime fixed(QDate(2024, 5, 1), QTime(10, 0));
    // Replaces the one-hour period with 10 ms and the clock with a fixed time, so the test is
    // quick and the ticked value is known.
    Container c({tick.overrideWith(TickerSpec{std::chrono::milliseconds(10), [&] { return fixed; }})});
    std::vector<bool> loading;
    auto sub = c.listen(tick, [&](const AsyncValue<QDateTime>& v) { loading.push_back(v.isLoading()); });
    EXPECT_TRUE(c.read(tick).isLoading());
    // The loading value plus two more deliveries, even though the clock gives the same time at
    // each tick.
    ASSERT_TRUE(test::waitUntil([&] { return loading.size() >= 3; }));
    EXPECT_EQ(loading[0], true);
    EXPECT_EQ(loading[1], false);
    EXPECT_EQ(c.read(tick).value(), fixed);
}

TEST(Container, ReadsAfterDisposeThrow) {
    Container c;
    c.read(counterProvider);
    c.dispose();
    EXPECT_THROW(c.read(counterProvider), std::logic_error);
}

TEST(Container, AsyncFamiliesKeepTheirArgumentAcrossAwaits) {
    // The name is taken by value, so the coroutine keeps its own copy across the sleep.
    const FutureProviderFamily<QString, QString> greeting{"greeting", [](Ref&, QString name) -> QCoro::Task<QString> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        co_return "Hola, " + name;
    }};
    std::map<std::optional<int>, ManualStream<int>> sources;
    const StreamProviderFamily<int, std::optional<int>> counts{"counts", [&](Ref&, std::optional<int> table) {
        return sources[table].stream();
    }};
    Container c;
    EXPECT_EQ(test::await(c.future(greeting(QString("Ana")))), "Hola, Ana");
    // An absent table is an argument in its own right, with its own entry and stream, apart from
    // table 5.
    auto none = c.listen(counts(std::nullopt), [](const AsyncValue<int>&) {});
    auto five = c.listen(counts(5), [](const AsyncValue<int>&) {});
    sources[5].sinks[0].data(50);
    sources[std::nullopt].sinks[0].data(0);
    EXPECT_EQ(c.read(counts(5)).value(), 50);
    EXPECT_EQ(c.read(counts(std::nullopt)).value(), 0);
}
