/*
 * Wires the customer module together: server client, vault, social sign-in, account,
 * configuration, cart, menu, reservations and last order. Data flows from the stores through the
 * client to the future providers that screens watch. Changes travel back through the container:
 * the account and the last-order writer invalidate cached results, and a configuration change
 * rebuilds the menu. The account and configuration notifiers start loading as soon as they are
 * built, so their first state is loading.
 */
#include "core/providers/customer_providers.h"

#include "core/async/detach.h"
#include "core/customer/plugin_social_sign_in.h"
#include "core/customer/secure_password_vault.h"
#include "core/data/local/settings_keys.h"
#include "core/data/local/settings_store.h"
#include "core/data/remote/http_customer_api.h"
#include "core/di/completer.h"
#include "core/providers/core_providers.h"
#include "core/security/secure_store.h"

#include <stdexcept>

namespace qv {
namespace {

// Released when the entry rebuilds or goes, so a build waiting for the configuration ends.
struct MenuBuildSuperseded : std::runtime_error {
    MenuBuildSuperseded() : std::runtime_error("menu build superseded") {}
};

// Parameters are taken by value or as pointers because the coroutine outlives the builder that
// calls it. `config` is the state at build time; a later state reaches a new build, not this one.
QCoro::Task<CustomerMenu> loadMenu(CustomerApi* api, AsyncValue<std::optional<CustomerConfig>> config,
                                   Completer<bool> superseded) {
    if (config.isLoading()) {
        // Waits: the configuration's next state builds the menu again and releases this build.
        co_await superseded.wait();
    }
    const std::optional<CustomerConfig>& c = config.value();
    if (!c) throw std::runtime_error("Sin restaurante configurado");
    co_return co_await api->menu(c->branchCode);
}

// Gives the sign-in words known to both sides, in this build's order. If the server offers
// "facebook" and "google" and both are supported here, the result is "google", "facebook".
QCoro::Task<QList<QString>> loadSocialProviders(CustomerApi* api, SocialSignIn* social) {
    // Asked before the answer comes: the sign-in object may be gone by then.
    QList<QString> supported;
    for (const QString& word : {QStringLiteral("google"), QStringLiteral("facebook")}) {
        if (social->supports(word)) supported.append(word);
    }
    const QList<QString> offered = co_await api->authProviders();
    QList<QString> out;
    for (const QString& word : supported) {
        if (offered.contains(word)) out.append(word);
    }
    // Words the server offers beyond the two asked about here are left out.
    co_return out;
}

// Declared early because the provider that uses it comes before its definition at the end.
QCoro::Task<void> rememberLastOrder(db::SettingsStore* settings, Container* container, QString id);

// Wraps a known value as a task, the form in which the client asks for its address and token.
// Being a plain function, it keeps its own copy of the text in the coroutine, independent of the
// lambda that called it.
QCoro::Task<std::optional<QString>> fixedText(std::optional<QString> text) { co_return text; }

// The lookup goes to the address being set up, without the signed-in customer's token: that
// token belongs to the server that issued it.
QCoro::Task<CustomerTable> lookupTable(QString serverUrl, QString code) {
    // The client is a local of this coroutine, so the answer must be awaited here; returning the
    // task directly would destroy the client while the request is running.
    HttpCustomerApi api([serverUrl] { return fixedText(serverUrl); }, [] { return fixedText(std::nullopt); });
    co_return co_await api.table(code);
}

}  // namespace

// The lambdas hold the stores and not `ref`, since they run on later requests, after this builder
// has returned.
const Provider<CustomerApi> customerApiProvider{"customerApi", [](Ref& ref) -> std::shared_ptr<CustomerApi> {
    db::SettingsStore* settings = &ref.watch(settingsProvider);
    SecureStore* secrets = &ref.watch(secureStoreProvider);
    return std::make_shared<HttpCustomerApi>(
        [settings]() { return settings->read(QString::fromLatin1(keys::serverUrl)); },
        [secrets]() { return secrets->read(QString::fromLatin1(keys::secureCustomerToken)); });
}};

const Provider<PasswordVault> passwordVaultProvider{"passwordVault", [](Ref& ref) -> std::shared_ptr<PasswordVault> {
    return std::make_shared<SecurePasswordVault>(ref.watch(secureStoreProvider));
}};

const FutureProvider<std::optional<QString>> storedPasswordProvider{
    "storedPassword", [](Ref& ref) { return ref.watch(passwordVaultProvider).read(); }};

const Provider<SocialSignIn> socialSignInProvider{"socialSignIn", [](Ref&) { return pluginSocialSignIn(); }};

const FutureProvider<QList<QString>> socialProvidersProvider{"socialProviders", [](Ref& ref) {
    return loadSocialProviders(&ref.watch(customerApiProvider), &ref.watch(socialSignInProvider));
}};

const NotifierProvider<CustomerAccountNotifier> customerAccountProvider{"customerAccount", [](Ref& ref) {
    // The callbacks below run long after the build, so they reach other providers through the
    // container. Invalidating makes the stored password and the reservations be read again.
    Container* container = &ref.container();
    auto n = std::make_shared<CustomerAccountNotifier>(CustomerAccountNotifier::Services{
        ref.watch(settingsProvider), ref.watch(secureStoreProvider), ref.watch(customerApiProvider),
        ref.watch(passwordVaultProvider), ref.watch(socialSignInProvider),
        [container] { container->invalidate(storedPasswordProvider); },
        [container] { container->invalidate(customerReservationsProvider); }});
    // Started without waiting: the provider returns at once and watchers see the loading state
    // until the stores answer.
    detach(n->load());
    return n;
}};

const NotifierProvider<CustomerConfigNotifier> customerConfigProvider{"customerConfig", [](Ref& ref) {
    // The account is looked up when a sign-out is needed, not now, so building the configuration
    // does not build the account notifier.
    Container* container = &ref.container();
    auto n = std::make_shared<CustomerConfigNotifier>(
        ref.watch(settingsProvider), lookupTable,
        [container]() { return container->notifier(customerAccountProvider).logout(); });
    detach(n->reload());
    return n;
}};

const NotifierProvider<CartNotifier> cartProvider{"cart", [](Ref&) { return std::make_shared<CartNotifier>(); }};

// Dropped once no screen shows it, so reopening the module reads the menu again.
const FutureProvider<CustomerMenu> customerMenuProvider{"customerMenu", autoDispose, [](Ref& ref) {
    // Watching the configuration is what rebuilds the menu on each of its states, including the
    // move from loading to loaded.
    auto config = ref.watch(customerConfigProvider);
    // The task and the dispose callback each hold a copy of this completer, and failing one
    // releases the wait on the other. A build that is not waiting is unaffected.
    Completer<bool> superseded;
    ref.onDispose([superseded]() mutable { superseded.fail(std::make_exception_ptr(MenuBuildSuperseded())); });
    return loadMenu(&ref.watch(customerApiProvider), config, superseded);
}};

// Dropped once no screen shows it: the next customer never sees the previous one's list.
const FutureProvider<QList<CustomerReservation>> customerReservationsProvider{
    "customerReservations", autoDispose, [](Ref& ref) { return ref.watch(customerApiProvider).reservations(); }};

// A provider of its own lets the time source be replaced without touching the code that reads it.
const Provider<Clock> customerClockProvider{"customerClock", [](Ref&) { return std::make_shared<Clock>(systemNow); }};

const FutureProvider<std::optional<QString>> lastOrderIdProvider{"lastOrderId", [](Ref& ref) {
    return ref.watch(settingsProvider).read(QString::fromLatin1(keys::customerLastOrder));
}};

// Publishes a function, not a value: screens call it with an order id and get a task to await.
const Provider<RememberLastOrder> rememberLastOrderProvider{"rememberLastOrder", [](Ref& ref) {
    db::SettingsStore* settings = &ref.watch(settingsProvider);
    Container* container = &ref.container();
    return std::make_shared<RememberLastOrder>(
        [settings, container](QString id) { return rememberLastOrder(settings, container, std::move(id)); });
}};

namespace {
QCoro::Task<void> rememberLastOrder(db::SettingsStore* settings, Container* container, QString id) {
    co_await settings->write(QString::fromLatin1(keys::customerLastOrder), id);
    // Only after the write has finished, so the read this triggers finds the new id. If the write
    // throws, the earlier result stays in place.
    container->invalidate(lastOrderIdProvider);
}
}  // namespace

}  // namespace qv
