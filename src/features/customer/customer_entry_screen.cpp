/*
 * Chooses which page fills the customer module by watching the stored configuration. Each report
 * of that provider is turned into one inner page: the menu, the setup form or a loading page, and
 * _show swaps it into the stack. _shownFor remembers what the current page was built for, so that
 * repeated reports don't replace it.
 */
#include "features/customer/customer_entry_screen.h"

#include "core/providers/customer_providers.h"
#include "features/customer/customer_home_screen.h"
#include "features/customer/customer_setup_form.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/spinner.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace qv::customer {

CustomerEntryScreen::CustomerEntryScreen(Container& container, QWidget* parent)
    : ui::Page(QString(), parent), _container(container) {
    appBar()->hide();
    _stack = new QStackedWidget;
    setBody(_stack);
    container.watch(customerConfigProvider, this, [this](const AsyncValue<std::optional<CustomerConfig>>& value) {
        // Two levels are read here: the pointer is null while there is no value, and the optional
        // it points to is empty when the terminal has no configuration.
        if (const auto* config = value.valueOrNull()) {
            // A reload of the same configuration keeps the page (and a form that is saving).
            if (_shownFor && *_shownFor == *config) return;
            _shownFor = *config;
            if (*config) {
                _show(new CustomerHomeScreen(_container, **config));
            } else {
                _show(new CustomerSetupForm(_container, std::nullopt));
            }
            return;
        }
        if (value.hasError()) {
            // With _shownFor cleared, the next value builds a new page even if it equals the one
            // before the error.
            _shownFor.reset();
            _show(new CustomerSetupForm(_container, std::nullopt, value.errorText()));
            return;
        }
        // While loading, a page already on show stays; the spinner is for the first load.
        if (_current) return;
        auto* loading = new ui::Page(QString());
        auto* spinnerHost = new QWidget;
        auto* layout = new QVBoxLayout(spinnerHost);
        layout->addWidget(new ui::Spinner, 0, Qt::AlignCenter);
        loading->setBody(spinnerHost);
        _show(loading);
    });
}

// The new page becomes current before the old one leaves, so the stack isn't left blank.
// deleteLater lets a page whose own action caused the swap finish running before it is destroyed.
void CustomerEntryScreen::_show(ui::Page* page) {
    // The inner page's back button closes the whole customer module.
    disconnect(page->appBar(), &ui::AppBar::backClicked, page, nullptr);
    connect(page->appBar(), &ui::AppBar::backClicked, this, [this] { finish(); });
    page->appBar()->setBackVisible(true);
    _stack->addWidget(page);
    _stack->setCurrentWidget(page);
    if (_current) {
        _current->setProperty("qvGone", true);
        _stack->removeWidget(_current);
        _current->deleteLater();
    }
    _current = page;
}

}  // namespace qv::customer
