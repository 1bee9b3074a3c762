#include "core/customer/plugin_social_sign_in.h"

namespace qv {

bool PluginSocialSignIn::supports(const QString& provider) const {
    if (provider == QLatin1String("google")) return kGoogleSignInEnabled;
    if (provider == QLatin1String("facebook")) return _facebookEnabled;
    return false;
}

QCoro::Task<std::optional<SocialToken>> PluginSocialSignIn::signIn(QString provider) {
    // No provider's service is linked into this build, so nothing can be signed in.
    (void)provider;
    co_return std::nullopt;
}

QCoro::Task<void> PluginSocialSignIn::signOut() { co_return; }

std::shared_ptr<SocialSignIn> pluginSocialSignIn() { return std::make_shared<PluginSocialSignIn>(false); }

}  // namespace qv
