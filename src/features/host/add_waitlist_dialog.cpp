/*
 * Asks for a party's name, phone, size and quoted wait and writes them to the waiting list.
 * Editing the name or choosing a chip ends in `refresh`, the one place that sets the chosen chip
 * and whether "Anotar" can be pressed. `add` marks the dialog as busy and does the write in a
 * detached coroutine that may outlive it; the dialog closes itself only when the write succeeds.
 */
#include "features/host/add_waitlist_dialog.h"

#include "core/async/detach.h"
#include "core/di/container.h"
#include "core/providers/shell_providers.h"
#include "features/orders/sync_request.h"
#include "ui/kit/chip.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/stepper.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <limits>

namespace qv::hoststand {

// Raises the first character after each space and leaves the rest: "ana de la cruz" becomes "Ana
// De La Cruz", and "McKay" stays. It works character by character, so the length does not change
// and a cursor position stays valid.
QString AddWaitlistDialog::capitalizeWords(const QString& text) {
    QString out = text;
    bool start = true;
    for (QChar& c : out) {
        if (c.isSpace()) {
            start = true;
        } else if (start) {
            c = c.toUpper();
            start = false;
        }
    }
    return out;
}

AddWaitlistDialog::AddWaitlistDialog(Container& container, QWidget* parent)
    : ui::Dialog(QStringLiteral("Anotar en la lista de espera"), parent), _container(container) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    _name = new ui::TextField(QStringLiteral("Nombre"));
    _phone = new ui::TextField(QStringLiteral("Teléfono (para avisarle por WhatsApp)"));
    _phone->setInputKind(ui::TextField::InputKind::Phone);
    column->addWidget(_name);
    column->addWidget(_phone);

    auto* partyRow = new QHBoxLayout;
    partyRow->addWidget(new ui::Text(QStringLiteral("Personas"), TextRole::TitleSmall));
    partyRow->addStretch();
    _party = new ui::Stepper(1, std::numeric_limits<int>::max(), 2);
    partyRow->addWidget(_party);
    column->addLayout(partyRow);

    // The chips wrap rather than squeeze their labels when the dialog is narrow.
    auto* chipsHost = new QWidget;
    auto* chipsRow = new ui::FlowLayout(chipsHost, 8, 8);
    chipsRow->setContentsMargins(0, 0, 0, 0);
    for (int minutes : quotedChoices) {
        auto* chip = new ui::Chip(QStringLiteral("%1 min").arg(minutes), ui::Chip::Kind::Choice);
        connect(chip, &QAbstractButton::clicked, this, [this, minutes] {
            _quoted = minutes;
            refresh();
        });
        chipsRow->addWidget(chip);
        _chips << chip;
    }
    column->addWidget(chipsHost);
    setContent(content);
    setPanelWidth(480);  // room for the five chips on one line

    addAction(QStringLiteral("Cancelar"), QVariant());
    _add = addAction(QStringLiteral("Anotar"), QVariant(), ui::Button::Variant::Filled);
    // "Anotar" closes the dialog itself once the party is written.
    QObject::disconnect(_add, &QPushButton::clicked, nullptr, nullptr);
    // Has to follow the disconnect, which removes every listener of this signal.
    connect(_add, &QPushButton::clicked, this, [this] { add(); });

    // `textEdited` fires for the user's typing and not for `setText`, so the correction below does
    // not call this handler again.
    connect(_name->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString capitalized = capitalizeWords(text);
        if (capitalized != text) {
            // `setText` moves the cursor to the end; without putting it back, typing in the middle
            // of a name would jump there.
            const int cursor = _name->lineEdit()->cursorPosition();
            _name->lineEdit()->setText(capitalized);
            _name->lineEdit()->setCursorPosition(cursor);
        }
        refresh();
    });
    connect(_name, &ui::TextField::textChanged, this, [this] { refresh(); });
    setInitialFocus(_name->lineEdit());
    refresh();
}

void AddWaitlistDialog::refresh() {
    // The chips were added in the order of `quotedChoices`, so one index serves both lists.
    for (int i = 0; i < _chips.size(); ++i) _chips[i]->setSelected(quotedChoices[i] == _quoted);
    _add->setEnabled(!_adding && !_name->text().trimmed().isEmpty());
}

void AddWaitlistDialog::add() {
    // `_adding` keeps a second click from writing the party twice while the first write is under
    // way.
    if (_adding || _name->text().trimmed().isEmpty()) return;
    _adding = true;
    refresh();
    // The dialog is passed as an argument, not captured: a coroutine keeps its parameters in its
    // own frame, while captures would go with the temporary lambda at the first wait.
    detach([](AddWaitlistDialog* dialog) -> QCoro::Task<void> {
        ui::StillShown shown(dialog);
        // The container and the field values are taken before the wait, since the dialog may be
        // gone after it.
        Container& container = dialog->_container;
        const QString name = dialog->_name->text();
        const QString phone = dialog->_phone->text();
        const qint64 party = dialog->_party->value();
        const qint64 quoted = dialog->_quoted;
        std::exception_ptr failure;
        try {
            co_await container.read(benefitsRepositoryProvider).addToWaitlist(name, party, phone, quoted);
        } catch (...) {
            // Kept rather than thrown on, so the dialog can be made usable again first.
            failure = std::current_exception();
        }
        // Asked for even if the dialog has been closed meanwhile, as the party is written either
        // way.
        if (!failure) requestSync(container);
        if (shown) {
            dialog->_adding = false;
            if (failure) {
                // The dialog stays open with what was typed, and "Anotar" can be pressed again.
                dialog->refresh();
            } else {
                dialog->finish(true);  // added: the stand shows the party in its list
            }
        }
        // Thrown on last, so the failure still reaches `detach`.
        if (failure) std::rethrow_exception(failure);
    }(this));
}

}  // namespace qv::hoststand
