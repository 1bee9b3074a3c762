#pragma once

#include "core/customer/cart_notifier.h"
#include "core/customer/customer_menu.h"
#include "core/customer/customer_reservation.h"
#include "core/customer/password_vault.h"
#include "core/customer/social_sign_in.h"
#include "core/data/remote/customer_api.h"
#include "core/di/container.h"
#include "core/di/future_provider.h"
#include "core/di/notifier_provider.h"
#include "core/di/provider.h"
#include "core/domain/clock.h"
#include "core/providers/customer_account_notifier.h"
#include "core/providers/customer_config_notifier.h"

#include <functional>

namespace qv {

// The customer server client; the address and token are read again for every request.
extern const Provider<CustomerApi> customerApiProvider;
extern const NotifierProvider<CustomerConfigNotifier> customerConfigProvider;
extern const NotifierProvider<CustomerAccountNotifier> customerAccountProvider;
extern const NotifierProvider<CartNotifier> cartProvider;
// The configured branch's menu; fails with "Sin restaurante configurado" while there is none.
// Computed afresh when watched again after nothing watched it.
extern const FutureProvider<CustomerMenu> customerMenuProvider;
extern const FutureProvider<QList<CustomerReservation>> customerReservationsProvider;
extern const Provider<Clock> customerClockProvider;
extern const FutureProvider<std::optional<QString>> lastOrderIdProvider;
using RememberLastOrder = std::function<QCoro::Task<void>(QString)>;
extern const Provider<RememberLastOrder> rememberLastOrderProvider;

extern const Provider<PasswordVault> passwordVaultProvider;
// The stored password, read again after every invalidation.
extern const FutureProvider<std::optional<QString>> storedPasswordProvider;
extern const Provider<SocialSignIn> socialSignInProvider;
// The providers both the server and this build offer, "google" before "facebook".
extern const FutureProvider<QList<QString>> socialProvidersProvider;

}  // namespace qv
