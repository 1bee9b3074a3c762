/*
 * Shows one of four bodies for the account provider's value: a spinner, an error text, the sign-in
 * form or the profile view. The constructor subscribes _show() to the provider, and _show() hands
 * each body to _setContent(). _shownFor remembers the account state on screen, so a refresh with
 * the same signed-in state leaves the widgets alone.
 */
#include "features/customer/customer_account_screen.h"

#include "core/async/detach.h"
#include "core/providers/customer_providers.h"
#include "features/customer/account_security_card.h"
#include "features/customer/centered_column.h"
#include "features/customer/customer_profile_view.h"
#include "features/customer/customer_sign_in_form.h"
#include "features/customer/gradient_header.h"
#include "ui/kit/button.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qv::customer {

CustomerAccountScreen::CustomerAccountScreen(Container& container, CustomerConfig config, QWidget* parent)
    : ui::Page(QStringLiteral("Mi cuenta"), parent), _container(container), _config(std::move(config)) {
    container.watch(customerAccountProvider, this,
                    [this](const AsyncValue<std::optional<CustomerProfile>>& value) { _show(value); });
}

CustomerSignInForm* CustomerAccountScreen::signInForm() const {
    // Looked up by type in the current body, so the answer is null while that body holds no form,
    // and the pointer should not be kept across a change of state.
    return _content ? _content->findChild<CustomerSignInForm*>() : nullptr;
}

AccountSecurityCard* CustomerAccountScreen::securityCard() const {
    return _content ? _content->findChild<AccountSecurityCard*>() : nullptr;
}

void CustomerAccountScreen::_setContent(QWidget* inner) {
    auto* content = new QWidget;
    centerInPage(content, inner, 520, 20);
    // The outgoing body has to be tagged while _content still points to it.
    if (_content) _content->setProperty("qvGone", true);
    setScrollBody(content);
    _content = content;
}

void CustomerAccountScreen::_show(const AsyncValue<std::optional<CustomerProfile>>& value) {
    // A value that carries an error goes to the error text below, even if it still holds an
    // earlier profile.
    if (const auto* profile = value.valueOrNull(); profile && !value.hasError()) {
        // Signed in stays signed in: a refreshed profile keeps the view and what it loaded.
        if (_shownFor && _shownFor->has_value() == profile->has_value()) return;
        // Two layers of optional: the outer one is empty when no account state is on screen, the
        // inner one when nobody is signed in.
        _shownFor = *profile;
        if (*profile) {
            _profile = _buildProfile(**profile);
            _setContent(_profile);
        } else {
            _profile = nullptr;
            _setContent(new CustomerSignInForm(_container));
        }
        return;
    }
    // Forgotten because the body is about to be replaced; the next good value must build its view
    // again even if the signed-in state is the same as before.
    _shownFor.reset();
    _profile = nullptr;
    if (value.hasError()) {
        auto* text = new ui::Text(value.errorText(), TextRole::BodyLarge);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        _setContent(text);
        return;
    }
    auto* spinnerHost = new QWidget;
    auto* layout = new QVBoxLayout(spinnerHost);
    layout->addWidget(new ui::Spinner, 0, Qt::AlignCenter);
    _setContent(spinnerHost);
}

QWidget* CustomerAccountScreen::_buildProfile(const CustomerProfile& profile) {
    return new CustomerProfileView(_container, _config, profile);
}

}  // namespace qv::customer
