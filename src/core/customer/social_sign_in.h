#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace qv {

// What a provider's sign-in hands back for the customer server.
struct SocialToken {
    std::optional<QString> accessToken;
    std::optional<QString> idToken;
};

// Google and Facebook sign-in. `signIn` gives nothing when the customer cancelled or the
// provider word is unknown.
class SocialSignIn {
public:
    virtual ~SocialSignIn() = default;
    // Whether this build can sign in with the provider ("google", "facebook").
    virtual bool supports(const QString& provider) const = 0;
    virtual QCoro::Task<std::optional<SocialToken>> signIn(QString provider) = 0;
    virtual QCoro::Task<void> signOut() = 0;
};

}  // namespace qv
