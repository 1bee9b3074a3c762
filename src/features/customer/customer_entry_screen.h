#pragma once

#include "core/customer/customer_config.h"
#include "ui/kit/page.h"

#include <optional>

class QStackedWidget;

namespace qv {
class Container;
}

namespace qv::customer {

// The door of the customer module: the setup form while this terminal has no customer
// configuration, otherwise the branch's menu.
class CustomerEntryScreen : public ui::Page {
    Q_OBJECT
public:
    explicit CustomerEntryScreen(Container& container, QWidget* parent = nullptr);

    // The page shown inside: a loading page, the setup form or the menu.
    ui::Page* current() const { return _current; }

private:
    void _show(ui::Page* page);

    Container& _container;
    QStackedWidget* _stack;
    ui::Page* _current = nullptr;
    // What the shown page was built for: nothing yet, no configuration, or one.
    std::optional<std::optional<CustomerConfig>> _shownFor;
};

}  // namespace qv::customer
