#pragma once

#include "ui/kit/dialog.h"

namespace qv {

class Container;

namespace ui {
class Chip;
class Stepper;
class TextField;
}  // namespace ui

namespace hoststand {

// "Anotar en la lista de espera": name, phone, party size and the minutes quoted to the party.
// "Anotar" stays disabled without a name and while the party is being written down.
class AddWaitlistDialog : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int quotedChoices[] = {10, 15, 20, 30, 45};

    explicit AddWaitlistDialog(Container& container, QWidget* parent = nullptr);

    ui::TextField* nameField() const { return _name; }
    ui::TextField* phoneField() const { return _phone; }
    ui::Stepper* partySize() const { return _party; }
    QList<ui::Chip*> quotedChips() const { return _chips; }
    int quotedMinutes() const { return _quoted; }
    ui::Button* addButton() const { return _add; }

    // "ana maría" → "Ana María", keeping what was typed otherwise.
    static QString capitalizeWords(const QString& text);

private:
    void refresh();
    void add();

    Container& _container;
    ui::TextField* _name;
    ui::TextField* _phone;
    ui::Stepper* _party;
    QList<ui::Chip*> _chips;
    int _quoted = 15;
    bool _adding = false;
    ui::Button* _add;
};

}  // namespace hoststand
}  // namespace qv
