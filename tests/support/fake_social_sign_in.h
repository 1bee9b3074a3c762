#pragma once

// A scripted Google/Facebook sign-in for tests: which providers it supports and what a sign-in
// gives (a token, a cancel, or an error).

#include "core/customer/social_sign_in.h"

#include <QStringList>

#include <stdexcept>

namespace qv::test {

class FakeSocialSignIn : public SocialSignIn {
public:
    QStringList supported;
    std::optional<SocialToken> result = SocialToken{QStringLiteral("provider-token"), std::nullopt};
    std::optional<QString> failure;  // thrown as std::runtime_error
    QStringList calls;
    int signOuts = 0;

    bool supports(const QString& provider) const override { return supported.contains(provider); }
    QCoro::Task<std::optional<SocialToken>> signIn(QString provider) override {
        calls.append(provider);
        if (failure) throw std::runtime_error(failure->toStdString());
        co_return std::optional<SocialToken>(result);
    }
    QCoro::Task<void> signOut() override {
        ++signOuts;
        co_return;
    }
};

}  // namespace qv::test
