/*
 * Declares a page with two password fields, an error text and a save button, whose work runs in
 * two coroutines, save() and _fillStored(), and whose mode is kept in one flag, _withPassword,
 * that starts out true.
 */
#pragma once

#include "ui/kit/page.h"

#include <QCoroTask>

namespace qv {
class Container;
}
namespace qv::ui {
class Button;
class Text;
}

namespace qv::customer {

class PasswordField;

// Changes the password, or sets a first one for an account opened through Google or Facebook.
class ChangePasswordScreen : public ui::Page {
    Q_OBJECT
public:
    explicit ChangePasswordScreen(Container& container, QWidget* parent = nullptr);

    bool withPassword() const { return _withPassword; }
    PasswordField* currentField() const { return _current; }
    PasswordField* newField() const { return _new; }
    ui::Button* saveButton() const { return _save; }
    ui::Text* introLabel() const { return _intro; }
    QString errorText() const;

    QCoro::Task<void> save();

private:
    QCoro::Task<void> _fillStored();
    void _setMode(bool withPassword);
    void _setError(const QString& text);

    // Held by reference, so the container must outlive the page.
    Container& _container;
    bool _withPassword = true;
    bool _busy = false;
    // These pointers have no initial value, so the constructor has to set them before a getter is
    // used.
    ui::Text* _intro;
    QWidget* _currentHost;
    PasswordField* _current;
    PasswordField* _new;
    ui::Text* _error;
    ui::Button* _save;
};

}  // namespace qv::customer
