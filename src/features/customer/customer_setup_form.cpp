/*
 * Asks for a restaurant address and a branch or table code, checks them locally and hands them to
 * the configuration notifier. The constructor builds and fills the fields, then starts
 * _checkStaffTerminal(), which may lock the address a little later. The button and the Enter key
 * both run save() as a detached coroutine. After each wait, both coroutines check that the page is
 * still shown before they touch its widgets.
 */
#include "features/customer/customer_setup_form.h"

#include "core/async/detach.h"
#include "core/data/local/settings_keys.h"
#include "core/data/local/settings_store.h"
#include "core/data/remote/api_exception.h"
#include "core/providers/core_providers.h"
#include "core/providers/customer_providers.h"
#include "features/customer/centered_column.h"
#include "features/customer/upper_case_validator.h"
#include "ui/kit/button.h"
#include "ui/kit/navigator.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace qv::customer {
namespace {
bool isWebAddress(const QString& text) {
    // Strict mode refuses malformed text instead of repairing it. The host is tested apart from
    // validity, since "http:/menu" has an accepted scheme but names no server, while
    // "mirestaurante.hn" already fails for lack of a scheme.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}
}  // namespace

CustomerSetupForm::CustomerSetupForm(Container& container, std::optional<CustomerConfig> current,
                                     const QString& error, QWidget* parent)
    : ui::Page(QStringLiteral("Pedir en el restaurante"), parent), _container(container), _current(std::move(current)) {
    auto* content = new QWidget;
    auto* column = centeredColumn(content, 420, 24);

    auto* intro = new ui::Text(
        QStringLiteral("Indica a qué restaurante vas a pedir. Si esta es la tableta de una mesa (o tienes el código "
                       "del QR), escríbelo y todo lo que se pida irá a la cuenta de esa mesa."),
        TextRole::BodyLarge);
    intro->setWordWrap(true);
    column->addWidget(intro);

    _url = new ui::TextField(QStringLiteral("Dirección del restaurante"));
    _url->setHint(QStringLiteral("https://mirestaurante.hn"));
    _url->setInputKind(ui::TextField::InputKind::Text);
    // This call replaces the whole set of hints, so it stays after setInputKind() and has the last
    // word.
    _url->lineEdit()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    _url->setMaxLength(300, false);
    column->addWidget(_url);
    _staffNote = new ui::Text(
        QStringLiteral("La dirección del restaurante se cambia desde la configuración de la terminal."),
        TextRole::BodySmall);
    _staffNote->setColorRole(ColorRole::OnSurfaceVariant);
    _staffNote->setWordWrap(true);
    _staffNote->hide();
    column->addWidget(_staffNote);

    _branch = new ui::TextField(QStringLiteral("Código de sucursal"));
    _branch->setHint(QStringLiteral("CEN"));
    _branch->setMaxLength(40, false);
    // The field is the validator's parent and deletes it along with itself.
    _branch->lineEdit()->setValidator(new UpperCaseValidator(_branch));
    column->addWidget(_branch);

    _table = new ui::TextField(QStringLiteral("Código de la mesa (opcional)"));
    _table->setHelper(QStringLiteral("Es el código que lleva el QR de la mesa."));
    _table->setMaxLength(80, false);
    column->addWidget(_table);

    _error = new ui::Text(QString(), TextRole::BodyMedium);
    _error->setColorRole(ColorRole::Error);
    _error->setWordWrap(true);
    column->addWidget(_error);

    _save = new ui::Button(QStringLiteral("Ver el menú"), ui::Button::Variant::Filled);
    _save->setMinimumHeight(48);
    column->addWidget(_save);
    column->addStretch();
    setScrollBody(content);

    if (_current) {
        _url->setText(_current->serverUrl);
        _branch->setText(_current->branchCode);
        _table->setText(_current->tableToken.value_or(QString()));
    }
    // Runs for the default empty error too, so the label has its reserved line from the start.
    _setError(error);
    connect(_save, &QPushButton::clicked, this, [this] { detach(save()); });
    for (auto* field : {_url, _branch, _table}) {
        connect(field, &ui::TextField::submitted, this, [this] {
            // Enter still arrives while the button is disabled, so its enabled state doubles as
            // the busy flag and stops a second save.
            if (_save->isEnabled()) detach(save());
        });
    }
    // A constructor cannot wait, so the answer comes later and the address stays editable until
    // then.
    detach(_checkStaffTerminal());
}

void CustomerSetupForm::_setError(const QString& text) {
    // With nothing to say it still holds one blank line in its own font, so a refusal never
    // moves "Ver el menú" from under the finger.
    _error->setText(text.isEmpty() ? QStringLiteral(" ") : text);
}

void CustomerSetupForm::_setBusy(bool busy) {
    _save->setEnabled(!busy);
    _save->setText(busy ? QStringLiteral("Comprobando…") : QStringLiteral("Ver el menú"));
}

QCoro::Task<void> CustomerSetupForm::_checkStaffTerminal() {
    ui::StillShown shown(this);
    CustomerConfigNotifier& config = _container.notifier(customerConfigProvider);
    const bool staff = co_await config.staffTerminal();
    // On a terminal that is not for staff, the address stays editable and the note hidden.
    if (!shown || !staff) co_return;
    // Staff PINs and tokens follow this address: only the terminal's own setup may change it.
    const auto stored = co_await _container.read(settingsProvider).read(QString::fromLatin1(keys::serverUrl));
    if (!shown) co_return;
    // The stored address replaces whatever was filled in or typed meanwhile. With none stored the
    // text stays, but the field is locked all the same.
    if (stored) _url->setText(*stored);
    _url->setReadOnly(true);
    _staffNote->show();
}

// The checks come before the busy state, so refused input leaves the button usable.
QCoro::Task<void> CustomerSetupForm::save() {
    const QString address = _url->text().trimmed();
    if (address.isEmpty()) {
        _setError(QStringLiteral("Escribe la dirección del restaurante."));
        co_return;
    }
    if (!isWebAddress(address)) {
        _setError(QStringLiteral("La dirección debe empezar con http:// o https://"));
        co_return;
    }
    // One code is enough: a table code with a blank branch passes, while spaces in both fields
    // count as nothing.
    if (_branch->text().trimmed().isEmpty() && _table->text().trimmed().isEmpty()) {
        _setError(QStringLiteral("Escribe el código de la sucursal o el de la mesa."));
        co_return;
    }
    _setBusy(true);
    _setError(QString());
    // Both guards are made before the wait, because the page or the navigator may be destroyed
    // during it.
    ui::StillShown shown(this);
    QPointer<ui::Navigator> navigator = ui::Navigator::of(this);
    bool saved = false;
    std::exception_ptr unexpected;
    try {
        co_await _container.notifier(customerConfigProvider).save(_branch->text(), _url->text(), _table->text());
        saved = true;
    } catch (const ApiException& e) {
        if (shown) {
            // A 404 is shown as an unknown table code; other failures show their own message.
            _setError(e.statusCode() == 404 ? QStringLiteral("Ese código de mesa no existe.") : e.message());
        }
    } catch (...) {
        // Not ours to handle, but the screen must not stay busy.
        unexpected = std::current_exception();
    }
    if (!shown) co_return;
    _setBusy(false);
    // Only a form opened over an existing configuration finishes itself, and only while it is the
    // top page, so a page opened over it during the wait is left alone.
    if (saved && _current && navigator && navigator->top() == this) finish();
    // Rethrown last, once the button works again.
    if (unexpected) std::rethrow_exception(unexpected);
}

}  // namespace qv::customer
