/*
 * Builds the shell's repositories and watched values from the database, settings, secret store and
 * server API that other providers hold. Objects come from factories that take their dependencies
 * through `ref`, streams turn stored settings and rows into typed values, and the two futures ask
 * the auth repository. Signing in crosses two entries: the auth repository gets a callback that
 * clears the demonstration data.
 */
#include "core/providers/shell_providers.h"

#include "core/data/local/settings_keys.h"
#include "core/di/container.h"
#include "core/location/device_location_service.h"

namespace qv {

namespace {
// Every accepted PIN sign-in removes the demonstration data first.
QCoro::Task<void> clearDemoData(Container* container) { co_await container->read(demoDataProvider).clear(); }

// Without a stored session there is nothing to restore, and the secret store is not asked at all
// (on a desktop without a running secret service that question can go unanswered for a long time).
QCoro::Task<std::optional<Session>> restoreSaved(const db::SettingsStore* settings, const AuthRepository* auth) {
    // Presence alone decides here: an empty stored text still goes on to `restore`, which may
    // itself find no session.
    if (!(co_await settings->read(QString::fromLatin1(keys::session)))) co_return std::nullopt;
    co_return co_await auth->restore();
}
}  // namespace

// The notifier keeps the container, since it looks up the sync controller and the auth repository
// only when someone signs in or out.
const NotifierProvider<SessionNotifier> sessionProvider{"session", [](Ref& ref) {
    return std::make_shared<SessionNotifier>(ref.container());
}};

const StreamProvider<ServiceProfile> serviceProfileProvider{"serviceProfile", [](Ref& ref) {
    return ref.watch(settingsProvider)
        .watch(QString::fromLatin1(keys::branch))
        .map([](const std::optional<QString>& raw) { return ServiceProfile::fromRaw(raw); });
}};

const Provider<OrderRepository> orderRepositoryProvider{"orderRepository", [](Ref& ref) {
    return std::make_shared<OrderRepository>(ref.watch(databaseProvider));
}};

const Provider<BenefitsRepository> benefitsRepositoryProvider{"benefitsRepository", [](Ref& ref) {
    SyncApi& api = ref.watch(syncApiProvider);
    return std::make_shared<BenefitsRepository>(ref.watch(databaseProvider), ref.watch(settingsProvider), &api);
}};

const Provider<DemoData> demoDataProvider{"demoData", [](Ref& ref) {
    return std::make_shared<DemoData>(ref.watch(databaseProvider), ref.watch(settingsProvider));
}};

const Provider<AuthRepository> authRepositoryProvider{"authRepository", [](Ref& ref) {
    Container* container = &ref.container();
    // Captures the container pointer rather than `ref`, because a login comes after this factory
    // has returned. The demonstration data is looked up at that moment.
    auto onLogin = [container] { return clearDemoData(container); };
    return std::make_shared<AuthRepository>(ref.watch(syncApiProvider), ref.watch(settingsProvider),
                                            ref.watch(secureStoreProvider), onLogin);
}};

const FutureProvider<std::optional<TerminalConfig>> terminalConfigProvider{
    "terminalConfig", [](Ref& ref) { return ref.watch(authRepositoryProvider).readConfig(); }};

const FutureProvider<std::optional<Session>> savedSessionProvider{"savedSession", [](Ref& ref) {
    return restoreSaved(&ref.watch(settingsProvider), &ref.watch(authRepositoryProvider));
}};

const StreamProvider<qint64> pendingOpsProvider{
    "pendingOps", [](Ref& ref) { return ref.watch(orderRepositoryProvider).watchPendingOps(); }};

const StreamProvider<LocalCounts> localCountsProvider{"localCounts", [](Ref& ref) {
    // Two scalar subqueries give one row even for empty tables, so 120 products and no tables read
    // as 120 and 0. The table names in the last argument tell the watch which writes concern the
    // query.
    return ref.watch(databaseProvider)
        .customSelectWatch(QStringLiteral("SELECT (SELECT COUNT(*) FROM products) AS p, "
                                          "(SELECT COUNT(*) FROM dining_tables) AS t"),
                           {}, {QStringLiteral("products"), QStringLiteral("dining_tables")})
        .map([](const QList<db::ResultRow>& rows) {
            LocalCounts counts;
            if (!rows.isEmpty()) {
                counts.products = rows.first().readInt(QStringLiteral("p")).value_or(0);
                counts.tables = rows.first().readInt(QStringLiteral("t")).value_or(0);
            }
            return counts;
        });
}};

const Provider<SetupLookup> setupFetcherProvider{"setupFetcher", [](Ref&) { return std::make_shared<SetupLookup>(); }};

// The declared return type turns the concrete service into the interface pointer the provider
// hands out.
const Provider<LocationService> locationServiceProvider{"locationService", [](Ref&) -> std::shared_ptr<LocationService> {
    return std::make_shared<DeviceLocationService>();
}};

}  // namespace qv
