#pragma once

#include "ui/kit/page.h"

#include <optional>

namespace qv {
class Container;
}
namespace qv::ui {
class Button;
class Text;
}

namespace qv::customer {

class FittedText;

// Shows the password the server made for a new account, once, with ways to keep it.
class NewPasswordScreen : public ui::Page {
    Q_OBJECT
public:
    NewPasswordScreen(Container& container, const QString& password, const std::optional<QString>& email,
                      QWidget* parent = nullptr);

    FittedText* passwordLabel() const { return _password; }
    ui::Button* copyButton() const { return _copy; }
    ui::Button* shareButton() const { return _share; }
    ui::Button* doneButton() const { return _done; }
    QStringList notices() const;

private:
    FittedText* _password;
    ui::Button* _copy;
    ui::Button* _share;
    ui::Button* _done;
    QList<ui::Text*> _notices;
};

}  // namespace qv::customer
