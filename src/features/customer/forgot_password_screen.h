/*
 * Declares a password recovery page whose visible step is derived from the last recovery answer. A
 * successful ask() fills that answer and so moves the page on, and reset() finishes the code path;
 * both are coroutines that return early while a request is running. The accessors hand out widgets
 * the page keeps owning.
 */
#pragma once

#include "core/customer/password_recovery.h"
#include "ui/kit/page.h"

#include <QCoroTask>

#include <functional>
#include <optional>

class QStackedWidget;

namespace qv {
class Container;
}
namespace qv::ui {
class Button;
class Text;
class TextField;
}

namespace qv::customer {

class PasswordField;

// Recovering the password: by a 6-digit code sent to the account's e-mail, or, for an account
// without e-mail, by asking the restaurant.
class ForgotPasswordScreen : public ui::Page {
    Q_OBJECT
public:
    // A given login pre-fills the first field; without one it starts empty. The container is kept
    // by reference and must outlive the screen.
    ForgotPasswordScreen(Container& container, const std::optional<QString>& login, QWidget* parent = nullptr);

    enum class Step { Ask, Code, Restaurant };
    Step step() const;
    ui::TextField* loginField() const { return _login; }
    ui::TextField* codeField() const { return _code; }
    PasswordField* newPasswordField() const { return _newPassword; }
    ui::Button* askButton() const { return _askButton; }
    ui::Button* resetButton() const { return _resetButton; }
    ui::Button* againButton() const { return _againButton; }
    ui::Button* whatsAppButton() const { return _whatsApp; }
    ui::Button* gotItButton() const { return _gotIt; }
    ui::Text* codeSubtitle() const { return _codeSubtitle; }
    QString errorText() const;

    QCoro::Task<void> ask();
    QCoro::Task<void> reset();

private:
    // Wraps a request with the busy state and error display shared by ask() and reset().
    QCoro::Task<void> _run(std::function<QCoro::Task<void>()> action);
    void _setError(const QString& text);
    void _setBusy(bool busy);
    void _showStep();

    Container& _container;
    // Empty until ask() succeeds, and emptied again to ask for another code.
    std::optional<PasswordRecovery> _recovery;
    bool _busy = false;
    QStackedWidget* _steps;
    QWidget* _askPage;
    QWidget* _codePage;
    QWidget* _restaurantPage;
    ui::TextField* _login;
    ui::TextField* _code;
    PasswordField* _newPassword;
    ui::Button* _askButton;
    ui::Button* _resetButton;
    ui::Button* _againButton;
    ui::Button* _whatsApp;
    ui::Button* _gotIt;
    ui::Text* _codeSubtitle;
    QList<ui::Text*> _errors;  // one per step, all showing the same text
};

}  // namespace qv::customer
