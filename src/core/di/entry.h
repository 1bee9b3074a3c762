#pragma once

#include "core/async/lifetime.h"

#include <QString>

#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace qv {

class Container;
class Ref;

namespace di_detail {

// Which entry a provider stands for: the provider (or family) and, for a family, the key of
// the argument.
struct EntryId {
    const void* owner = nullptr;
    QString key;

    friend bool operator==(const EntryId& a, const EntryId& b) { return a.owner == b.owner && a.key == b.key; }
    friend bool operator<(const EntryId& a, const EntryId& b) {
        if (a.owner != b.owner) return std::less<const void*>()(a.owner, b.owner);
        return a.key < b.key;
    }
};

// One built (or buildable) entry of a container. Kinds of entry (object, notifier, future,
// stream, ticker) derive from it; the container runs the life cycle.
class Entry {
public:
    Entry(Container& container, EntryId id, QString name, bool autoRelease);
    virtual ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    const EntryId& id() const { return _id; }
    const QString& name() const { return _name; }
    bool autoRelease() const { return _autoRelease; }
    bool isBuilt() const { return _built; }
    Container& container() const { return _container; }
    Ref& ref() { return *_ref; }
    // Set to false when the entry goes; async work checks it before touching the entry.
    Lifetime::Alive aliveToken() const { return _life.alive(); }

protected:
    friend class qv::Container;
    friend class qv::Ref;

    // Builds the value. Object and notifier entries may throw; async entries keep errors.
    virtual void build() = 0;
    // Drops the value and stops its sources; the disposal actions have run already.
    virtual void release() = 0;
    virtual void notifyListeners() = 0;
    // A notifier or async entry announces a new state: listeners hear it and watchers rebuild.
    void stateChanged();

    bool building() const { return _building; }

private:
    Container& _container;
    EntryId _id;
    QString _name;
    bool _autoRelease;
    std::unique_ptr<Ref> _ref;
    Lifetime _life;

    bool _built = false;
    bool _building = false;
    quint64 _buildOrder = 0;
    std::set<Entry*> _dependencies;  // entries this one watches
    std::set<Entry*> _dependents;    // entries that watch this one
    std::vector<std::pair<quint64, std::function<void()>>> _disposers;
    int _listeners = 0;
    bool _releaseScheduled = false;
};

// An entry whose listeners receive `Arg` (a reference to the object, the state, the AsyncValue).
template <class Arg>
class ListenedEntry : public Entry {
public:
    using Callback = std::function<void(Arg)>;
    using Entry::Entry;

    struct Listener {
        Callback callback;
        bool active = true;
    };

    std::shared_ptr<Listener> addListener(Callback cb) {
        auto l = std::make_shared<Listener>(Listener{std::move(cb), true});
        _listenerList.push_back(l);
        return l;
    }
    void removeListener(const std::shared_ptr<Listener>& l) {
        l->active = false;
        std::erase(_listenerList, l);
    }
    virtual Arg current() = 0;

protected:
    void notifyListeners() override {
        const auto snapshot = _listenerList;  // a listener may stop or start listening meanwhile
        auto alive = aliveToken();
        for (const auto& l : snapshot) {
            if (!alive || !isBuilt()) return;
            if (l->active) l->callback(current());
        }
    }

private:
    std::vector<std::shared_ptr<Listener>> _listenerList;
};

}  // namespace di_detail
}  // namespace qv
