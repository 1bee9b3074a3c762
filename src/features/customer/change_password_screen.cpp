/*
 * Lets a customer change the account's password, or set a first one when the account has none. The
 * watched profile picks the mode through _setMode(), and save() follows that mode when it checks
 * the fields and calls the account notifier. The password stored on the device is filled in
 * separately and may arrive after the user has begun to type. The button and the new password's
 * submit signal both lead to save(), where `_busy` lets one run at a time.
 */
#include "features/customer/change_password_screen.h"

#include "core/async/detach.h"
#include "core/data/remote/api_exception.h"
#include "core/providers/customer_providers.h"
#include "features/customer/centered_column.h"
#include "features/customer/password_field.h"
#include "ui/kit/button.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/navigator.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qv::customer {

ChangePasswordScreen::ChangePasswordScreen(Container& container, QWidget* parent)
    : ui::Page(QStringLiteral("Cambiar contraseña"), parent), _container(container) {
    auto* content = new QWidget;
    auto* column = centeredColumn(content, 480, 20);
    _intro = new ui::Text(QString(), TextRole::BodyLarge);
    _intro->setWordWrap(true);
    column->addWidget(_intro);
    _currentHost = new QWidget;
    auto* currentLayout = new QVBoxLayout(_currentHost);
    currentLayout->setContentsMargins(0, 0, 0, 0);
    _current = new PasswordField(QStringLiteral("Contraseña actual"));
    currentLayout->addWidget(_current);
    column->addWidget(_currentHost);
    _new = new PasswordField(QStringLiteral("Contraseña nueva"), QStringLiteral("Mínimo 8 caracteres"));
    column->addWidget(_new);
    _error = new ui::Text(QString(), TextRole::BodyMedium);
    _error->setColorRole(ColorRole::Error);
    _error->setWordWrap(true);
    _error->hide();
    column->addWidget(_error);
    _save = new ui::Button(QStringLiteral("Guardar contraseña"), ui::Button::Variant::Filled);
    _save->setMinimumHeight(48);
    column->addWidget(_save);
    column->addStretch();
    setScrollBody(content);
    connect(_save, &QPushButton::clicked, this, [this] { detach(save()); });
    connect(_new, &PasswordField::submitted, this, [this] { detach(save()); });

    container.watch(customerAccountProvider, this, [this](const AsyncValue<std::optional<CustomerProfile>>& v) {
        const auto* profile = v.valueOrNull();
        // Without a known profile the screen works as for an account with a password.
        _setMode(!(profile && *profile) || (*profile)->hasPassword);
    });
    detach(_fillStored());
}

// Can run again whenever the profile changes. `_withPassword` must match the visible fields, since
// save() asks for the current password only in that mode.
void ChangePasswordScreen::_setMode(bool withPassword) {
    _withPassword = withPassword;
    setTitle(withPassword ? QStringLiteral("Cambiar contraseña") : QStringLiteral("Poner contraseña"));
    _intro->setText(withPassword
                        ? QStringLiteral("Elige una contraseña que recuerdes. Se guarda en este teléfono para que no se pierda.")
                        : QStringLiteral("Entraste con Google o Facebook. Ponle una contraseña a tu cuenta para entrar también "
                                         "con tu teléfono o correo."));
    _currentHost->setVisible(withPassword);
}

QCoro::Task<void> ChangePasswordScreen::_fillStored() {
    ui::StillShown shown(this);
    const std::optional<QString> stored = co_await _container.read(passwordVaultProvider).read();
    // The read takes time, so the field is checked again afterwards: what the user has typed
    // meanwhile is kept.
    if (shown && stored && _current->text().isEmpty()) _current->setText(*stored);
}

QString ChangePasswordScreen::errorText() const { return _error->text(); }

void ChangePasswordScreen::_setError(const QString& text) {
    _error->setText(text);
    // An empty text hides the label, so it takes no room in the column.
    _error->setVisible(!text.isEmpty());
}

QCoro::Task<void> ChangePasswordScreen::save() {
    if (_busy) co_return;
    if (_withPassword && _current->text().isEmpty()) {
        _setError(QStringLiteral("Escribe tu contraseña actual."));
        co_return;
    }
    // Seven characters are refused and eight pass; the text is not trimmed, so spaces count.
    if (_new->text().size() < 8) {
        _setError(QStringLiteral("La contraseña nueva debe tener al menos 8 caracteres."));
        co_return;
    }
    // Set before the first await, so a second click or submit during the request returns at once.
    _busy = true;
    _save->setEnabled(false);
    _save->setText(QStringLiteral("Un momento…"));
    _setError(QString());
    ui::StillShown shown(this);
    // Looked up while the screen is still in place. Each can be destroyed during the request, and
    // a QPointer then turns null instead of dangling.
    QPointer<ui::Navigator> navigator = ui::Navigator::of(this);
    QPointer<ui::MessageBar> bar = ui::MessageBar::of(this);
    QPointer<ChangePasswordScreen> self(this);
    // No value tells the notifier that there is no current password to give, which is different
    // from an empty one.
    const std::optional<QString> current = _withPassword ? std::optional<QString>(_current->text()) : std::nullopt;
    bool changed = false;
    std::exception_ptr unexpected;
    try {
        co_await _container.notifier(customerAccountProvider).changePassword(current, _new->text());
        changed = true;
    } catch (const ApiException& e) {
        // A refusal by the server keeps the screen open with its message, and the typed passwords
        // stay for another try.
        if (shown) _setError(e.message());
    } catch (...) {
        // Not ours to handle, but the screen must not stay busy.
        unexpected = std::current_exception();
    }
    // Comes before the `shown` check, so the confirmation appears even if the user has already
    // left the screen; closing it needs both the navigator and the screen to be alive.
    if (changed) {
        if (bar) bar->showMessage(ui::Message{QStringLiteral("Contraseña cambiada. Quedó guardada en este teléfono."), 4000});
        if (navigator && self) navigator->pop(self, QVariant());
    }
    if (!shown) co_return;
    _busy = false;
    _save->setEnabled(true);
    _save->setText(QStringLiteral("Guardar contraseña"));
    if (unexpected) std::rethrow_exception(unexpected);
}

}  // namespace qv::customer
