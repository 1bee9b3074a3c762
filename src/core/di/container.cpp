/*
 * Runs the life cycle of entries: creation on first use, building, rebuilding after a change,
 * release when unused and final disposal. Links between entries are recorded in both directions; a
 * state change follows them to the watchers, and an auto-release entry stays while it has
 * listeners or watchers. Teardown goes from watchers to what they watch, and rebuilding goes the
 * other way. Listeners and disposal actions can call back into the container, so shared lists are
 * copied or emptied before they are walked.
 */
#include "core/di/container.h"

#include "core/async/detach.h"

#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <set>

namespace qv {

using di_detail::Entry;
using di_detail::EntryId;

namespace {
// Reports an exception instead of passing it on, so one failing action doesn't keep the remaining
// ones from running.
void runReporting(const std::function<void()>& action) {
    try {
        action();
    } catch (...) {
        reportDetachedError(std::current_exception());
    }
}
}  // namespace

Container::Container(std::vector<ProviderOverride> overrides) : _anchor(std::make_unique<QObject>()) {
    // When two overrides name the same owner, the later one wins.
    for (auto& o : overrides) _overrides[o.owner] = std::move(o.builder);
}

Container::~Container() { dispose(); }

Entry* Container::findEntry(const EntryId& id) const {
    auto it = _entries.find(id);
    return it == _entries.end() ? nullptr : it->second.get();
}

Entry& Container::entryFor(const EntryId& id, const std::function<std::unique_ptr<Entry>(const std::any*)>& make) {
    if (_disposed) throw std::logic_error("container disposed");
    if (auto* e = findEntry(id)) return *e;
    // Looked up by owner without the key, so one override serves all members of a family.
    auto ov = _overrides.find(id.owner);
    auto entry = make(ov == _overrides.end() ? nullptr : &ov->second);
    auto* raw = entry.get();
    _entries.emplace(id, std::move(entry));
    return *raw;
}

void Container::ensureBuilt(Entry& e) {
    if (_disposed) throw std::logic_error("container disposed");
    if (e._built) return;
    if (e._building) {
        // Names start at the entry's first appearance on the stack: with X, A, B building and B
        // asking for A, the text is "A -> B -> A", without X.
        QStringList names;
        bool inCycle = false;
        for (auto* s : _buildStack) {
            if (s == &e) inCycle = true;
            if (inCycle) names << s->name();
        }
        names << e.name();
        throw ProviderCycleError(names.join(QStringLiteral(" -> ")));
    }
    e._building = true;
    _buildStack.push_back(&e);
    try {
        e.build();
    } catch (...) {
        // Nothing of a failed build stays: the next read builds again.
        _buildStack.pop_back();
        e._building = false;
        runDisposers(e);
        for (auto* d : e._dependencies) d->_dependents.erase(&e);
        const auto deps = std::exchange(e._dependencies, {});
        e.release();
        for (auto* d : deps) scheduleReleaseIfUnused(*d);
        throw;
    }
    _buildStack.pop_back();
    e._building = false;
    e._built = true;
    // Numbered after the build, so an entry built on the way gets the lower number: if A builds B,
    // B is 1 and A is 2, and dispose releases A first.
    e._buildOrder = ++_buildCounter;
}

void Container::link(Entry& dependent, Entry& dependency) {
    // A link to itself would keep _dependents from ever being empty, and the entry would never be
    // auto-released.
    if (&dependent == &dependency) return;
    dependent._dependencies.insert(&dependency);
    dependency._dependents.insert(&dependent);
}

void Container::addDisposer(Entry& e, std::function<void()> action) {
    e._disposers.emplace_back(++_disposerCounter, std::move(action));
}

void Container::runDisposers(Entry& e) {
    auto actions = std::exchange(e._disposers, {});
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) runReporting(it->second);
}

void Container::teardown(Entry& e) {
    if (!e._built) return;
    runDisposers(e);
    for (auto* d : e._dependencies) d->_dependents.erase(&e);
    const auto deps = std::exchange(e._dependencies, {});
    // Cleared before release(), so a state change announced from there is ignored by
    // onStateChanged.
    e._built = false;
    e.release();
    for (auto* d : deps) scheduleReleaseIfUnused(*d);
}

void Container::invalidateEntries(const std::vector<Entry*>& roots) {
    if (_disposed) return;
    // Post-order over the watchers: every entry comes after all entries that watch it.
    std::vector<Entry*> order;
    std::set<Entry*> seen;
    std::function<void(Entry*)> visit = [&](Entry* x) {
        if (!seen.insert(x).second) return;
        const std::vector<Entry*> dependents(x->_dependents.begin(), x->_dependents.end());
        for (auto* d : dependents) visit(d);
        order.push_back(x);
    };
    for (auto* r : roots) {
        if (r->_built) visit(r);
    }
    // If B watches A, the order is B, A: B is torn down first, and the reverse walk below rebuilds
    // A before B.
    for (auto* x : order) teardown(*x);

    const Lifetime::Alive alive = _life.alive();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (!alive) return;
        Entry* x = *it;
        // Without listeners it isn't rebuilt here; a watcher rebuilt later in this loop builds it
        // on demand.
        if (!wanted(*x)) {
            scheduleReleaseIfUnused(*x);
            continue;
        }
        if (!x->_built) {
            try {
                ensureBuilt(*x);
            } catch (...) {
                reportDetachedError(std::current_exception());
                continue;
            }
            x->notifyListeners();
        }
    }
}

void Container::onStateChanged(Entry& e) {
    if (_disposed || !e._built) return;
    const Lifetime::Alive alive = _life.alive();
    auto entryAlive = e.aliveToken();
    // Taken first: an entry a listener builds now already sees the new state.
    const std::vector<Entry*> dependents(e._dependents.begin(), e._dependents.end());
    e.notifyListeners();
    // A listener may have disposed the container or torn this entry down.
    if (!alive || !entryAlive || !e._built) return;
    std::vector<Entry*> stillWatching;
    // Pointers are only compared here, because a listener may have made some of these entries stop
    // watching.
    for (Entry* d : dependents) {
        if (e._dependents.contains(d)) stillWatching.push_back(d);
    }
    if (!stillWatching.empty()) invalidateEntries(stillWatching);
}

void Container::retain(Entry& e) { ++e._listeners; }

void Container::unretain(Entry& e) {
    --e._listeners;
    scheduleReleaseIfUnused(e);
}

bool Container::wanted(const Entry& e) const { return e._listeners > 0; }

void Container::scheduleReleaseIfUnused(Entry& e) {
    if (_disposed || !e.autoRelease() || wanted(e) || !e._dependents.empty() || e._releaseScheduled) return;
    e._releaseScheduled = true;
    // Deferred, so that a screen that stops and starts watching in one rebuild keeps the entry.
    QTimer::singleShot(0, _anchor.get(), [this, id = e.id()] { releaseIfUnused(id); });
}

void Container::releaseIfUnused(const EntryId& id) {
    auto* e = findEntry(id);
    if (!e) return;
    // Cleared before the checks, so an entry kept now can be scheduled again later.
    e->_releaseScheduled = false;
    if (wanted(*e) || !e->_dependents.empty() || e->_building) return;
    teardown(*e);
    auto node = _entries.extract(id);  // the entry goes at the end of this scope
}

void Container::dispose() {
    if (_disposed) return;
    // Set before any action runs, so an action that reads an entry gets an exception instead of
    // building one.
    _disposed = true;
    _life.end();

    std::vector<std::pair<quint64, std::function<void()>>> actions;
    for (auto& [id, e] : _entries) {
        for (auto& a : e->_disposers) actions.push_back(std::move(a));
        e->_disposers.clear();
    }
    // Sorted by registration number across all entries, since actions of different entries may be
    // interleaved.
    std::sort(actions.begin(), actions.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& a : actions) runReporting(a.second);

    std::vector<Entry*> built;
    for (auto& [id, e] : _entries) {
        if (e->_built) built.push_back(e.get());
    }
    std::sort(built.begin(), built.end(), [](Entry* a, Entry* b) { return a->_buildOrder > b->_buildOrder; });
    for (auto* e : built) {
        e->_built = false;
        runReporting([e] { e->release(); });
    }

    // Failing the waiters lets coroutines suspended in future() finish with an error.
    auto waiters = std::exchange(_waiters, {});
    for (auto& [id, fail] : waiters) fail();
    _entries.clear();
    _anchor.reset();
}

}  // namespace qv
