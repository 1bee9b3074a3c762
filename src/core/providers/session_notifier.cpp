#include "core/providers/session_notifier.h"

#include "core/di/container.h"
#include "core/providers/shell_providers.h"
#include "core/providers/sync_providers.h"

namespace qv {

SessionNotifier::SessionNotifier(Container& container) : Notifier(std::nullopt), _container(container) {}

void SessionNotifier::signIn(Session session) {
    setState(session);
    // A session without a terminal code tells the controller so, and no screen's request syncs.
    _container.notifier(syncControllerProvider).start(std::move(session));
}

QCoro::Task<void> SessionNotifier::signOut() {
    const bool connected = state().has_value() && state()->isConnected();
    setState(std::nullopt);
    if (!connected) co_return;
    Container& container = _container;
    container.notifier(syncControllerProvider).stop();
    co_await container.read(authRepositoryProvider).logout();
}

}  // namespace qv
