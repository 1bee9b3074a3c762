/*
 * Declares a form whose two modes share one error label, one submit button and one busy flag. The
 * selector and outside callers both change mode through setCreateMode(), and submit() acts on the
 * mode current when it starts.
 */
#pragma once

#include <QCoroTask>
#include <QWidget>

namespace qv {
class Container;
}
namespace qv::ui {
class Button;
class SegmentedButton;
class Text;
class TextField;
}

namespace qv::customer {

class PasswordField;
class SocialSignInButtons;

// Signing in with phone or e-mail and password, or creating an account with name and phone
// (the server makes the password).
class CustomerSignInForm : public QWidget {
    Q_OBJECT
public:
    explicit CustomerSignInForm(Container& container, QWidget* parent = nullptr);

    bool createMode() const { return _create; }
    void setCreateMode(bool create);
    ui::SegmentedButton* modeSelector() const { return _mode; }
    ui::TextField* nameField() const { return _name; }
    ui::TextField* phoneField() const { return _phone; }
    ui::TextField* emailField() const { return _email; }
    ui::TextField* loginField() const { return _login; }
    PasswordField* passwordField() const { return _password; }
    ui::Button* forgotButton() const { return _forgot; }
    ui::Button* submitButton() const { return _submit; }
    SocialSignInButtons* socialButtons() const { return _social; }
    QString errorText() const;

    // Can be awaited, or detached as the button does. Refused input and API errors end as text in
    // the error label, not as exceptions.
    QCoro::Task<void> submit();

private:
    void _setError(const QString& text);
    void _refresh();

    // Not owned; it must outlive the form and any submit() still waiting.
    Container& _container;
    bool _create = false;
    // True from the moment the input passes the checks until the account call ends.
    bool _busy = false;
    ui::SegmentedButton* _mode;
    QWidget* _createPart;
    QWidget* _signInPart;
    ui::TextField* _name;
    ui::TextField* _phone;
    ui::TextField* _email;
    ui::TextField* _login;
    PasswordField* _password;
    ui::Button* _forgot;
    ui::Text* _error;
    ui::Button* _submit;
    SocialSignInButtons* _social;
};

}  // namespace qv::customer
