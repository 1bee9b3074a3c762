#pragma once

#include "core/customer/customer_config.h"
#include "ui/kit/page.h"

#include <QCoroTask>

#include <optional>

namespace qv {
class Container;
}
namespace qv::ui {
class Button;
class Text;
class TextField;
}

namespace qv::customer {

// Which restaurant, branch and (for a table tablet) table this terminal orders for. Opened by
// the entry screen on first use and from the menu to change restaurant or table.
class CustomerSetupForm : public ui::Page {
    Q_OBJECT
public:
    CustomerSetupForm(Container& container, std::optional<CustomerConfig> current, const QString& error = {},
                      QWidget* parent = nullptr);

    ui::TextField* urlField() const { return _url; }
    ui::TextField* branchField() const { return _branch; }
    ui::TextField* tableField() const { return _table; }
    ui::Button* saveButton() const { return _save; }
    ui::Text* errorLabel() const { return _error; }
    ui::Text* staffNote() const { return _staffNote; }

    QCoro::Task<void> save();

private:
    QCoro::Task<void> _checkStaffTerminal();
    void _setError(const QString& text);
    void _setBusy(bool busy);

    Container& _container;
    std::optional<CustomerConfig> _current;
    ui::TextField* _url;
    ui::TextField* _branch;
    ui::TextField* _table;
    ui::Text* _error;
    ui::Text* _staffNote;
    ui::Button* _save;
};

}  // namespace qv::customer
