#pragma once

#include "core/customer/social_sign_in.h"

#include <memory>

namespace qv {

// Google sign-in is not part of this build.
inline constexpr bool kGoogleSignInEnabled = false;

// The platform sign-in. Neither provider's sign-in service exists in this build: both report
// unsupported and a sign-in gives nothing.
class PluginSocialSignIn : public SocialSignIn {
public:
    explicit PluginSocialSignIn(bool facebookEnabled) : _facebookEnabled(facebookEnabled) {}

    bool supports(const QString& provider) const override;
    QCoro::Task<std::optional<SocialToken>> signIn(QString provider) override;
    QCoro::Task<void> signOut() override;

private:
    bool _facebookEnabled;
};

// The factory the application uses; Facebook is switched off in this build.
std::shared_ptr<SocialSignIn> pluginSocialSignIn();

}  // namespace qv
