#pragma once

#include "core/data/repositories/session.h"
#include "core/di/notifier.h"

#include <QCoroTask>

#include <optional>

namespace qv {

class Container;

// Holds the signed-in staff session (none at start). Signing a connected session in starts the
// sync; signing it out stops the sync and forgets the stored login. A demonstration session
// (no terminal code) keeps the sync from running at all and forgets nothing.
class SessionNotifier : public Notifier<std::optional<Session>> {
public:
    explicit SessionNotifier(Container& container);

    // The state becomes `session` at once; with a terminal code the sync controller starts,
    // without one it is told that nothing is to be synced.
    void signIn(Session session);
    // Clears the session before its first wait, so a second call meanwhile does nothing more.
    QCoro::Task<void> signOut();

private:
    Container& _container;
};

}  // namespace qv
