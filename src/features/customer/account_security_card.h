#pragma once

#include "core/customer/customer_profile.h"
#include "core/di/async_value.h"
#include "ui/kit/card.h"

#include <optional>

namespace qv {
class Container;
}
namespace qv::ui {
class IconButton;
class ListTile;
}

namespace qv::customer {

// The account's phone, the password kept on this device and the way to change it.
class AccountSecurityCard : public ui::Card {
    Q_OBJECT
public:
    AccountSecurityCard(Container& container, const CustomerProfile& profile, QWidget* parent = nullptr);

    ui::ListTile* phoneRow() const { return _phoneRow; }
    ui::ListTile* passwordRow() const { return _passwordRow; }
    ui::ListTile* changeRow() const { return _changeRow; }
    ui::IconButton* copyButton() const { return _copy; }
    bool revealed() const { return _revealed; }
    void toggleReveal();

private:
    void _showStored(const AsyncValue<std::optional<QString>>& value);

    Container& _container;
    ui::ListTile* _phoneRow = nullptr;
    ui::ListTile* _passwordRow = nullptr;
    ui::ListTile* _changeRow;
    ui::IconButton* _copy = nullptr;
    bool _revealed = false;
    std::optional<std::optional<QString>> _known;  // the last read of the vault, kept across reloads
    QObject* _watch = nullptr;       // lives while the password is revealed
};

}  // namespace qv::customer
