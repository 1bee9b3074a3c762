#include "core/providers/session_notifier.h"

#include "core/di/container.h"
#include "core/providers/shell_providers.h"

namespace qv {

SessionNotifier::SessionNotifier(Container& container) : Notifier(std::nullopt), _container(container) {}

void SessionNotifier::signIn(Session session) {
    const bool connected = session.isConnected();
    setState(session);
    if (connected) {
        // Starting the sync is wired in with the sync controller.
    }
}

QCoro::Task<void> SessionNotifier::signOut() {
    const bool connected = state().has_value() && state()->isConnected();
    setState(std::nullopt);
    if (!connected) co_return;
    co_await _container.read(authRepositoryProvider).logout();
}

}  // namespace qv
