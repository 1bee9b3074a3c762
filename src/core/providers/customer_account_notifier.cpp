/*
 * Keeps the customer's session in three places that move together: the token in the secret store,
 * the profile in the settings and the password in the vault, with the published state following
 * the stored profile. Sign-in, registration and password reset call the server first and then go
 * through `_store` and `_remember`; `refresh` and `updateProfile` need only `_saveProfile`. Each
 * operation that touches members after waiting takes an `alive` token before its first wait and
 * checks it afterwards, because the notifier can be destroyed in between. Server failures reach
 * the caller before anything is stored.
 */
#include "core/providers/customer_account_notifier.h"

#include "core/customer/password_vault.h"
#include "core/customer/social_sign_in.h"
#include "core/data/local/settings_keys.h"
#include "core/data/local/settings_store.h"
#include "core/data/remote/customer_api.h"
#include "core/security/secure_store.h"

namespace qv {
namespace {
QString key(const char* k) { return QString::fromLatin1(k); }
using State = AsyncValue<std::optional<CustomerProfile>>;
}  // namespace

CustomerAccountNotifier::CustomerAccountNotifier(Services services)
    : Notifier(State::loading()), _s(std::move(services)) {}

// Ends the lifetime, so operations resumed later see `alive` as false and return without touching
// members.
CustomerAccountNotifier::~CustomerAccountNotifier() { _life.end(); }

std::optional<CustomerProfile> CustomerAccountNotifier::profile() const {
    const auto* v = state().valueOrNull();
    // Two levels of "none" become one: no value in the state yet, and a known state with nobody
    // signed in, both give an empty result.
    return v ? *v : std::nullopt;
}

void CustomerAccountNotifier::_set(std::optional<CustomerProfile> profile) { setState(State::data(std::move(profile))); }

// Both the stored profile and the token are needed to restore a session; when either is missing
// the state becomes signed out. A failing store gives an error state instead of an exception for
// the caller.
QCoro::Task<void> CustomerAccountNotifier::load() {
    const Lifetime::Alive alive = _life.alive();
    std::optional<CustomerProfile> restored;
    std::exception_ptr error;
    try {
        const auto stored = co_await _s.settings.read(key(keys::customerProfile));
        if (stored && alive) {
            const auto token = co_await _s.secrets.read(key(keys::secureCustomerToken));
            if (token && alive) {
                // A flag carries the result out of the handler, since C++ does not allow
                // `co_await` inside a catch block. Only `JsonTypeError` counts as damage here;
                // other exceptions reach the outer handler.
                bool damaged = false;
                try {
                    restored = CustomerProfile::fromJson(parseJson(*stored));
                } catch (const JsonTypeError&) {
                    damaged = true;
                }
                // A damaged profile must not lock the account: it counts as signed out.
                if (damaged) co_await _s.settings.remove(key(keys::customerProfile));
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    // Checked before both outcomes, as publishing an error uses the notifier just as publishing a
    // profile does.
    if (!alive) co_return;
    if (error) {
        setState(State::errorAfter(state(), error));
    } else {
        _set(restored);
    }
}

// Written before it is published, so a failed write leaves the shown profile as it was.
QCoro::Task<void> CustomerAccountNotifier::_saveProfile(CustomerProfile profile) {
    const Lifetime::Alive alive = _life.alive();
    co_await _s.settings.write(key(keys::customerProfile), dumpJson(profile.toJson()));
    if (!alive) co_return;
    _set(profile);
}

// The token goes first: whatever `customerChanged` causes to be loaded again must already find the
// new customer's token. The profile is stored and published last.
QCoro::Task<void> CustomerAccountNotifier::_store(QString token, CustomerProfile profile) {
    const Lifetime::Alive alive = _life.alive();
    co_await _s.secrets.write(key(keys::secureCustomerToken), token);
    if (!alive) co_return;
    // Whatever was loaded for the previous customer goes before the new one is shown.
    if (_s.customerChanged) _s.customerChanged();
    co_await _saveProfile(std::move(profile));
}

QCoro::Task<void> CustomerAccountNotifier::_remember(QString password) {
    const Lifetime::Alive alive = _life.alive();
    co_await _s.vault.write(password);
    if (!alive) co_return;
    // Called only after the vault holds the new password, so a screen that reads again at once
    // gets the new one.
    if (_s.passwordChanged) _s.passwordChanged();
}

QCoro::Task<void> CustomerAccountNotifier::login(QString login, QString password) {
    const Lifetime::Alive alive = _life.alive();
    // Only the login is trimmed; spaces in the password are part of it and are sent as typed.
    const CustomerSignIn session = co_await _s.api.login(login.trimmed(), password);
    if (!alive) co_return;
    co_await _store(session.token, session.profile);
    if (!alive) co_return;
    co_await _remember(password);
}

QCoro::Task<QString> CustomerAccountNotifier::registerCustomer(QString name, QString phone, QString email) {
    const QString mail = email.trimmed();
    // A blank email is sent as absent, not as an empty text.
    std::optional<QString> sentMail;
    if (!mail.isEmpty()) sentMail = mail;
    const Lifetime::Alive alive = _life.alive();
    const CustomerRegistration r = co_await _s.api.registerCustomer(name.trimmed(), phone.trimmed(), sentMail);
    // The account already exists on the server by now, so the generated password is still handed
    // back even when nothing can be stored here.
    if (!alive) co_return r.password;
    // Stored before the token and profile, the reverse of `login`: this password was generated by
    // the server, and a later failure in `_store` then does not lose it.
    co_await _remember(r.password);
    if (!alive) co_return r.password;
    co_await _store(r.token, r.profile);
    co_return r.password;
}

QCoro::Task<bool> CustomerAccountNotifier::socialLogin(QString provider) {
    const Lifetime::Alive alive = _life.alive();
    const std::optional<SocialToken> token = co_await _s.social.signIn(provider);
    // False also covers a notifier that went away while waiting, not just a cancelled sign-in. No
    // password is remembered on this path.
    if (!alive || !token) co_return false;
    const CustomerSocialSignIn r = co_await _s.api.socialLogin(provider, token->accessToken.value_or(QString()));
    if (!alive) co_return false;
    co_await _store(r.token, r.profile);
    co_return true;
}

QCoro::Task<CustomerProfile> CustomerAccountNotifier::refresh() {
    const Lifetime::Alive alive = _life.alive();
    const CustomerProfile p = co_await _s.api.me();
    // The caller gets the server's answer even when it can no longer be stored or shown.
    if (!alive) co_return p;
    co_await _saveProfile(p);
    co_return p;
}

QCoro::Task<CustomerProfile> CustomerAccountNotifier::updateProfile(QString phone) {
    const Lifetime::Alive alive = _life.alive();
    const CustomerProfile p = co_await _s.api.updateProfile(phone);
    if (!alive) co_return p;
    co_await _saveProfile(p);
    co_return p;
}

QCoro::Task<PasswordRecovery> CustomerAccountNotifier::forgotPassword(QString login) {
    co_return co_await _s.api.forgotPassword(login.trimmed());
}

QCoro::Task<void> CustomerAccountNotifier::resetPassword(QString code, QString login, QString password) {
    const Lifetime::Alive alive = _life.alive();
    const CustomerSignIn session = co_await _s.api.resetPassword(code.trimmed(), login.trimmed(), password);
    if (!alive) co_return;
    co_await _store(session.token, session.profile);
    if (!alive) co_return;
    co_await _remember(password);
}

QCoro::Task<QString> CustomerAccountNotifier::changePassword(std::optional<QString> currentPassword,
                                                             QString password) {
    const Lifetime::Alive alive = _life.alive();
    const QString message = co_await _s.api.changePassword(currentPassword, password);
    if (!alive) co_return message;
    co_await _remember(password);
    if (!alive) co_return message;
    // Read after the waits, so it is the profile current now and not the one from when the change
    // was requested. Nothing is saved when nobody is signed in or the profile already has a
    // password.
    const auto current = profile();
    if (current && !current->hasPassword) co_await _saveProfile(current->copyWith());
    co_return message;
}

QCoro::Task<void> CustomerAccountNotifier::logout() {
    const Lifetime::Alive alive = _life.alive();
    // The token goes first: `load` needs it to restore a session, so a logout interrupted after
    // this step still starts signed out next time.
    co_await _s.secrets.remove(key(keys::secureCustomerToken));
    if (!alive) co_return;
    co_await _s.settings.remove(key(keys::customerProfile));
    if (!alive) co_return;
    co_await _s.vault.remove();
    if (!alive) co_return;
    if (_s.passwordChanged) _s.passwordChanged();
    co_await _s.social.signOut();
    if (!alive) co_return;
    // Signed out is published only after the stores, the vault and the social sign-in are cleared;
    // a failure in any of those steps leaves the earlier state showing.
    _set(std::nullopt);
    if (_s.customerChanged) _s.customerChanged();
}

}  // namespace qv
