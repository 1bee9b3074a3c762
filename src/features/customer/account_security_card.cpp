/*
 * Builds the security rows of a customer's account according to the profile: a phone row when one
 * is needed, a reveal row when there is a password, and a row to set or change it. toggleReveal()
 * switches the password row between hidden and shown; on showing, it watches the stored password
 * and hands each value to _showStored(). The watch lasts only as long as the reveal, while the
 * last value read is kept in `_known` for the copy button.
 */
#include "features/customer/account_security_card.h"

#include "core/async/detach.h"
#include "core/providers/customer_providers.h"
#include "features/customer/change_password_screen.h"
#include "features/customer/complete_phone_dialog.h"
#include "features/customer/share_text.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/list_tile.h"
#include "ui/kit/navigator.h"
#include "ui/kit/text.h"

#include <QVBoxLayout>

namespace qv::customer {

AccountSecurityCard::AccountSecurityCard(Container& container, const CustomerProfile& profile, QWidget* parent)
    : ui::Card(parent), _container(container) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    if (profile.needsPhone()) {
        _phoneRow = new ui::ListTile(QStringLiteral("Agrega tu teléfono"), QStringLiteral("Lo necesitas para hacer pedidos."));
        _phoneRow->setLeadingIcon(QStringLiteral("phone"));
        // The icon is looked up by type among the tile's children; if there is none, the row
        // simply keeps its usual colours.
        if (auto* icon = _phoneRow->findChild<ui::IconView*>()) icon->setColorRole(ColorRole::Error);
        _phoneRow->setTrailingIcon(QStringLiteral("chevron_right"));
        _phoneRow->setTappable(true);
        connect(_phoneRow, &ui::ListTile::clicked, this, [this] { detach(showCompletePhoneDialog(_container, this)); });
        column->addWidget(_phoneRow);
    }
    if (profile.hasPassword) {
        _passwordRow = new ui::ListTile(QStringLiteral("Ver contraseña"));
        _passwordRow->setLeadingIcon(QStringLiteral("key"));
        _passwordRow->setTappable(true);
        connect(_passwordRow, &ui::ListTile::clicked, this, [this] { toggleReveal(); });
        column->addWidget(_passwordRow);
    }
    _changeRow = new ui::ListTile(profile.hasPassword ? QStringLiteral("Cambiar contraseña") : QStringLiteral("Poner contraseña"),
                                  profile.hasPassword ? QString() : QStringLiteral("Para entrar también con tu teléfono o correo."));
    _changeRow->setLeadingIcon(QStringLiteral("lock"));
    _changeRow->setTrailingIcon(QStringLiteral("chevron_right"));
    _changeRow->setTappable(true);
    connect(_changeRow, &ui::ListTile::clicked, this,
            [this] { detach(ui::Navigator::of(this)->push(new ChangePasswordScreen(_container))); });
    column->addWidget(_changeRow);
    if (_passwordRow) {
        _revealed = true;  // toggled back to hidden, which draws the hidden row
        toggleReveal();
    }
}

void AccountSecurityCard::toggleReveal() {
    if (!_passwordRow) return;
    _revealed = !_revealed;
    // The watch is tied to this object, so deleting it keeps a late value from writing the
    // password onto a hidden row. A null pointer, as on the first call, is fine to delete.
    delete _watch;
    _watch = nullptr;
    // Only the pointer is cleared; the button itself was handed to the row by setTrailing().
    _copy = nullptr;
    if (!_revealed) {
        _passwordRow->setSubtitle(QStringLiteral("••••••••  (toca para verla)"));
        _passwordRow->setTrailingIcon(QStringLiteral("visibility"));
        return;
    }
    // Every reveal reads the vault afresh.
    _container.invalidate(storedPasswordProvider);
    // A new owner for each reveal, so that just one watch is active at a time.
    _watch = new QObject(this);
    _container.watch(storedPasswordProvider, _watch,
                     [this](const AsyncValue<std::optional<QString>>& value) { _showStored(value); });
}

// Handles a finished read, a failed one and one still running. The two levels of optional differ:
// an empty outer value means nothing has been read yet, an empty inner one means the vault was
// read and holds no password. Loading is checked as well, because a reload can still carry the
// previous value.
void AccountSecurityCard::_showStored(const AsyncValue<std::optional<QString>>& value) {
    auto* subtitle = _passwordRow->subtitleLabel();
    // Starts from the plain style each time, so the bold, spaced look of a password doesn't carry
    // over to a message.
    QFont f = subtitle->font();
    f.setBold(false);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    if (const auto* stored = value.valueOrNull(); stored && !value.isLoading()) {
        _known = *stored;
        if (*stored) {
            _passwordRow->setSubtitle(**stored);
            f.setBold(true);
            f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
        } else {
            _passwordRow->setSubtitle(QStringLiteral("No está guardada en este teléfono. Cámbiala para guardarla aquí."));
        }
    } else if (value.hasError() && !value.isLoading()) {
        _passwordRow->setSubtitle(QStringLiteral("No se pudo leer."));
    } else {
        _passwordRow->setSubtitle(QStringLiteral("…"));
    }
    subtitle->setFont(f);
    // Uses `_known`, not `value`: during a reload the subtitle shows "…" while the copy button
    // stays, if an earlier read found a password.
    if (_known && *_known) {
        // Copied into the handler, so a click copies the password this button was made for, even
        // if `_known` changes later.
        const QString password = **_known;
        _copy = new ui::IconButton(QStringLiteral("content_copy"), QStringLiteral("Copiar"));
        connect(_copy, &QToolButton::clicked, this,
                [this, password] { copyWithNotice(this, password, QStringLiteral("Contraseña copiada.")); });
        _passwordRow->setTrailing(_copy);
    } else {
        _copy = nullptr;
        _passwordRow->setTrailingIcon(QStringLiteral("visibility_off"));
    }
}

}  // namespace qv::customer
