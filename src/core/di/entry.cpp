/*
 * Forwards an entry's state changes and a Ref's disposal actions to the container that owns the
 * life cycle.
 */
#include "core/di/entry.h"

#include "core/di/container.h"
#include "core/di/ref.h"

namespace qv::di_detail {

Entry::Entry(Container& container, EntryId id, QString name, bool autoRelease)
    : _container(container),
      _id(std::move(id)),
      _name(std::move(name)),
      _autoRelease(autoRelease),
      _ref(std::make_unique<Ref>(*this)) {}

// Ends the alive tokens first, so async work that resumes later leaves the entry alone.
Entry::~Entry() { _life.end(); }

void Entry::stateChanged() { _container.onStateChanged(*this); }

}  // namespace qv::di_detail

namespace qv {

void Ref::onDispose(std::function<void()> action) { container().addDisposer(_self, std::move(action)); }

Container& Ref::container() const { return _self.container(); }

}  // namespace qv
