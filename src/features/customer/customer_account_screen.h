#pragma once

#include "core/customer/customer_config.h"
#include "core/customer/customer_profile.h"
#include "core/di/async_value.h"
#include "ui/kit/page.h"

#include <optional>

class QStackedWidget;

namespace qv {
class Container;
}

namespace qv::customer {

class AccountSecurityCard;
class CustomerSignInForm;

// "Mi cuenta": the sign-in form while nobody is signed in, the customer's account otherwise. The
// body follows the account session by itself.
class CustomerAccountScreen : public ui::Page {
    Q_OBJECT
public:
    CustomerAccountScreen(Container& container, CustomerConfig config, QWidget* parent = nullptr);

    CustomerSignInForm* signInForm() const;
    AccountSecurityCard* securityCard() const;
    QWidget* profileView() const { return _profile; }

private:
    void _show(const AsyncValue<std::optional<CustomerProfile>>& value);
    void _setContent(QWidget* content);
    QWidget* _buildProfile(const CustomerProfile& profile);

    Container& _container;
    CustomerConfig _config;
    QWidget* _content = nullptr;
    QWidget* _profile = nullptr;
    std::optional<std::optional<CustomerProfile>> _shownFor;
};

}  // namespace qv::customer
