#pragma once

#include "ui/kit/dialog.h"

#include <QCoroTask>

namespace qv {
class Container;
}
namespace qv::ui {
class TextField;
}

namespace qv::customer {

// Asks a signed-in customer for the phone their account lacks.
class CompletePhoneDialog : public ui::Dialog {
    Q_OBJECT
public:
    explicit CompletePhoneDialog(Container& container, QWidget* parent = nullptr);

    ui::TextField* phoneField() const { return _phone; }
    ui::Button* laterButton() const { return _later; }
    ui::Button* saveButton() const { return _save; }
    QString errorText() const;

    QCoro::Task<void> save();

private:
    void _setError(const QString& text);

    Container& _container;
    ui::TextField* _phone;
    ui::Text* _error;
    ui::Button* _later;
    ui::Button* _save;
    bool _saving = false;
};

// True when a phone was saved; false for "Después" or a dismissed dialog.
QCoro::Task<bool> showCompletePhoneDialog(Container& container, QWidget* screen);

}  // namespace qv::customer
