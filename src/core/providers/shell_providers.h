#pragma once

#include "core/async/stream.h"
#include "core/data/local/demo_data.h"
#include "core/data/repositories/auth_repository.h"
#include "core/data/repositories/benefits_repository.h"
#include "core/data/repositories/order_repository.h"
#include "core/data/repositories/terminal_config.h"
#include "core/di/future_provider.h"
#include "core/di/notifier_provider.h"
#include "core/di/provider.h"
#include "core/di/stream_provider.h"
#include "core/domain/service_profile.h"
#include "core/location/location_service.h"
#include "core/providers/core_providers.h"
#include "core/providers/local_counts.h"
#include "core/providers/session_notifier.h"
#include "core/setup/setup_lookup.h"

#include <optional>

namespace qv {

// The shared objects and watched values of the shell. Every entry lives as long as the container;
// only terminalConfigProvider is invalidated in normal work (by the connection wizard).

// The signed-in session, or none.
extern const NotifierProvider<SessionNotifier> sessionProvider;

// The branch's offer and words, from the setting "branch"; the default profile without one.
extern const StreamProvider<ServiceProfile> serviceProfileProvider;

extern const Provider<OrderRepository> orderRepositoryProvider;
extern const Provider<BenefitsRepository> benefitsRepositoryProvider;
// Clears the demonstration data after every accepted PIN sign-in.
extern const Provider<AuthRepository> authRepositoryProvider;
extern const Provider<DemoData> demoDataProvider;

// The stored server, branch and terminal (none until the terminal is connected).
extern const FutureProvider<std::optional<TerminalConfig>> terminalConfigProvider;
// The stored session when both it and the access token exist; computed once per process.
extern const FutureProvider<std::optional<Session>> savedSessionProvider;
// Outbox operations still waiting to be sent.
extern const StreamProvider<qint64> pendingOpsProvider;
// Products and tables held by the terminal.
extern const StreamProvider<LocalCounts> localCountsProvider;

// Reads a server's setup answer for the connection wizard (a new request for every call).
extern const Provider<SetupLookup> setupFetcherProvider;

// The device's position (Qt Positioning); tests override it with FakeLocationService.
extern const Provider<LocationService> locationServiceProvider;

}  // namespace qv
