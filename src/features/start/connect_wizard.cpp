/*
 * Guides the user through tying this device to a server, a branch and a terminal, then saves the
 * choice. connectToServer fetches the server's setup; a connection code whose terminal appears in
 * the answer is saved at once, while a plain address or an unmatched code leads to step two, where
 * the user picks. The handlers change fields such as _setup, _chosenBranch, _chosenTerminal and
 * _manual and then call render, which derives the visible parts from them. The automatic match,
 * the picked terminal and the manual form end in the same save.
 */
#include "features/start/connect_wizard.h"

#include "core/async/detach.h"
#include "core/di/container.h"
#include "core/providers/shell_providers.h"
#include "core/setup/connection_code.h"
#include "core/setup/server_address.h"
#include "features/start/manual_form.h"
#include "ui/kit/button.h"
#include "ui/kit/card.h"
#include "ui/kit/chip.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/spinner.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qv::features {

using ui::Button;
using ui::Text;

namespace {

// Empties a layout, nested ones included. Widgets are hidden at once because deleteLater keeps
// them alive until the event loop runs; deleting them directly would destroy a chip or button
// whose own click handler led to this call. A nested layout is its own item, so deleting the item
// deletes that layout after its contents have been cleared.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        if (QLayout* l = item->layout()) clearLayout(l);
        delete item;
    }
}

}  // namespace

// An unknown type is returned unchanged, so the terminal's card still shows something for it.
QString ConnectWizard::typeLabel(const QString& type) {
    if (type == QStringLiteral("caja")) return QStringLiteral("Caja");
    if (type == QStringLiteral("mesero")) return QStringLiteral("Meseros");
    if (type == QStringLiteral("kds")) return QStringLiteral("Pantalla de cocina");
    if (type == QStringLiteral("mesa")) return QStringLiteral("Tableta en una mesa");
    return type;
}

// Uses the same type codes as typeLabel, with a generic device icon for an unknown one.
QString ConnectWizard::typeIcon(const QString& type) {
    if (type == QStringLiteral("caja")) return QStringLiteral("point_of_sale");
    if (type == QStringLiteral("mesero")) return QStringLiteral("tablet");
    if (type == QStringLiteral("kds")) return QStringLiteral("kitchen");
    if (type == QStringLiteral("mesa")) return QStringLiteral("table_restaurant");
    return QStringLiteral("devices");
}

ConnectWizard::ConnectWizard(Container& container, std::optional<TerminalConfig> initial, std::function<void()> onDone,
                             QWidget* parent)
    : QWidget(parent), _container(container), _initial(std::move(initial)), _onDone(std::move(onDone)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    _steps = new QWidget;
    auto* steps = new QVBoxLayout(_steps);
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(12);
    steps->addWidget(new Text(QStringLiteral("Conectar este aparato"), TextRole::TitleLarge));
    _subtitle = new Text({}, TextRole::BodyMedium);
    _subtitle->setWordWrap(true);
    _subtitle->setColorRole(ColorRole::OnSurfaceVariant);
    steps->addWidget(_subtitle);

    _stepOne = new QWidget;
    auto* one = new QVBoxLayout(_stepOne);
    one->setContentsMargins(0, 0, 0, 0);
    one->setSpacing(12);
    _server = new ui::TextField(QStringLiteral("Código de conexión o dirección"));
    _server->setLeadingIcon(QStringLiteral("link"));
    _server->setInputKind(ui::TextField::InputKind::Email);
    _server->setHint(exampleServer);
    _server->setText(_initial ? _initial->serverUrl : QString());
    // Enter in the field and the button below start the same coroutine; its _busy check keeps the
    // two from running a lookup side by side.
    connect(_server, &ui::TextField::submitted, this, [this] { detach(connectToServer()); });
    one->addWidget(_server);
    auto* connectRow = new QHBoxLayout;
    _connect = new Button(QStringLiteral("wifi"), QStringLiteral("Conectar"), Button::Variant::Filled);
    connect(_connect, &QPushButton::clicked, this, [this] { detach(connectToServer()); });
    _connectSpinner = new ui::Spinner(20);
    connectRow->addWidget(_connect, 1);
    connectRow->addWidget(_connectSpinner);
    one->addLayout(connectRow);
    steps->addWidget(_stepOne);

    _stepTwo = new QWidget;
    _stepTwoLayout = new QVBoxLayout(_stepTwo);
    _stepTwoLayout->setContentsMargins(0, 0, 0, 0);
    _stepTwoLayout->setSpacing(10);
    steps->addWidget(_stepTwo);
    column->addWidget(_steps);

    // Placed in the outer column rather than in _steps or a single step, so an error set while
    // connecting can also be read above the choices' end once step two is showing.
    _errorLine = new Text({}, TextRole::BodyMedium);
    _errorLine->setWordWrap(true);
    _errorLine->setColorRole(ColorRole::Error);
    column->addWidget(_errorLine);

    _manualButton = new Button(QStringLiteral("Escribir los códigos a mano"), Button::Variant::Text);
    connect(_manualButton, &QPushButton::clicked, this, [this] { showManual(true); });
    column->addWidget(_manualButton, 0, Qt::AlignHCenter);

    // render reads _server and sets the visibility of the parts built above, so it can run only
    // once they exist.
    render();
}

QCoro::Task<void> ConnectWizard::connectToServer() {
    if (_busy) co_return;
    const QString text = _server->text().trimmed();
    const std::optional<ConnectionCode> code = ConnectionCode::tryParse(text);
    // A connection code brings its own server; other text has to pass normalizeServer as an
    // address. If neither works, the error is shown and no request is sent.
    const std::optional<QString> server = code ? std::optional<QString>(code->server) : normalizeServer(text);
    if (!server) {
        _error = QStringLiteral("Escribe la dirección del servidor (por ejemplo ") + exampleServer +
                 QStringLiteral(") o pega el código de conexión.");
        render();
        co_return;
    }
    // Set and rendered before the first suspension, so the field and button are disabled and the
    // spinner is visible while the request runs.
    _busy = true;
    _error.reset();
    render();

    // The wizard can be gone when the fetch returns. server and code are locals kept in the
    // coroutine frame, and members are touched afterwards only if shown still holds.
    ui::StillShown shown(this);
    Container& container = _container;
    std::optional<SetupInfo> answer;
    std::exception_ptr other;
    try {
        answer = co_await container.read(setupFetcherProvider).fetch(*server);
    } catch (const SetupLookupError& e) {
        if (shown) {
            switch (e.kind()) {
            case SetupLookupError::Kind::Unreachable:
                _error = QStringLiteral("No se pudo llegar a ") + *server +
                         QStringLiteral(". Revisa la dirección y que este aparato tenga internet.");
                break;
            case SetupLookupError::Kind::ErrorStatus:
                _error = QStringLiteral("Esa dirección no es un servidor de Quenvira (respondió ") +
                         QString::number(e.status()) + QStringLiteral(").");
                break;
            case SetupLookupError::Kind::Format:
                _error = QStringLiteral("Esa dirección no es un servidor de Quenvira.");
                break;
            }
        }
    } catch (...) {
        other = std::current_exception();
    }
    // Everything below uses members, so a wizard no longer shown ends here, and an unexpected
    // exception held in other is dropped with it.
    if (!shown) co_return;
    // Cleared before the branches below, so whichever render comes next enables the field and
    // button again.
    _busy = false;
    if (other) {
        render();
        std::rethrow_exception(other);
    }
    // No answer at this point means a SetupLookupError was caught and _error is already set; the
    // wizard stays on its current step.
    if (!answer) {
        render();
        co_return;
    }

    // Looks for the code's branch and, within it, the code's terminal. A match is saved right away
    // and step two is skipped. Without one, the error is set and control falls through, so the
    // user can pick from what the server does have.
    if (code) {
        for (const auto& branch : answer->branches) {
            if (branch.code != code->branchCode) continue;
            for (const auto& terminal : branch.terminals) {
                if (terminal.code == code->terminalCode) {
                    co_await save(*server, branch.code, terminal.code);
                    co_return;
                }
            }
        }
        _error = QStringLiteral("El servidor no tiene la terminal ") + code->terminalCode + QStringLiteral(" en el local ") +
                 code->branchCode + QStringLiteral(". Revisa el código en el panel.");
    }
    _resolvedServer = *server;
    _setup = *answer;
    // A single branch is chosen automatically, since renderStepTwo draws branch chips only for two
    // or more. With none or several, the choice stays empty.
    _chosenBranch = answer->branches.size() == 1 ? std::optional<SetupBranch>(answer->branches.first()) : std::nullopt;
    _chosenTerminal.reset();
    render();
}

// A terminal belongs to its branch, so the earlier one is dropped. Keeping it would let save pair
// the new branch's code with a terminal of the old branch.
void ConnectWizard::chooseBranch(const SetupBranch& branch) {
    _chosenBranch = branch;
    _chosenTerminal.reset();
    render();
}

void ConnectWizard::chooseTerminal(const SetupTerminal& terminal) {
    _chosenTerminal = terminal;
    render();
}

// Does nothing until server, branch and terminal are all known. The server is the one that
// answered the lookup, not the current text of the field.
QCoro::Task<void> ConnectWizard::useChosenTerminal() {
    if (!_resolvedServer || !_chosenBranch || !_chosenTerminal) co_return;
    co_await save(*_resolvedServer, _chosenBranch->code, _chosenTerminal->code);
}

// Emptying _setup is what takes render back to step one; the choices go with it because they came
// from that setup.
void ConnectWizard::backToStepOne() {
    _setup.reset();
    _chosenBranch.reset();
    _chosenTerminal.reset();
    render();
}

void ConnectWizard::showManual(bool manual) {
    _manual = manual;
    render();
}

// The strings are taken by value because the coroutine may suspend while the caller's own copies
// go away. _onDone is copied for the same reason: the wizard may be destroyed during the wait or
// by the callback itself.
QCoro::Task<void> ConnectWizard::save(QString server, QString branchCode, QString terminalCode) {
    ui::StillShown shown(this);
    Container& container = _container;
    auto onDone = _onDone;
    co_await container.read(authRepositoryProvider).saveConfig(TerminalConfig{server, branchCode, terminalCode});
    // Invalidated only after saveConfig has finished, so a recomputation triggered by it happens
    // with the new config already stored.
    container.invalidate(terminalConfigProvider);
    if (onDone) onDone();
}

void ConnectWizard::render() {
    _steps->setVisible(!_manual);
    _manualButton->setVisible(!_manual);
    _errorLine->setVisible(!_manual && _error.has_value());
    _errorLine->setText(_error.value_or(QString()));
    if (_manual) {
        // The form is built once per visit to manual mode, so another render while it is open
        // keeps what the user has typed.
        if (!_manualForm) {
            // Prefers the address that already answered; otherwise it takes the typed text if that
            // normalises to an address, and nullopt if not.
            const std::optional<QString> server = _resolvedServer ? _resolvedServer : normalizeServer(_server->text());
            _manualForm = new ManualForm(
                _initial, server,
                [this](QString s, QString b, QString t) { detach(save(std::move(s), std::move(b), std::move(t))); },
                [this] { showManual(false); });
            // layout() is the QVBoxLayout created in the constructor, which makes the static cast
            // valid.
            static_cast<QVBoxLayout*>(layout())->addWidget(_manualForm);
        }
        return;
    }
    // This can run from the form's own callback to showManual, so the form is hidden now and
    // deleted later. Clearing the pointer makes the next visit build a new form.
    if (_manualForm) {
        _manualForm->hide();
        _manualForm->deleteLater();
        _manualForm = nullptr;
    }

    // The step isn't stored separately: having a _setup means step two.
    const bool stepTwo = _setup.has_value();
    _subtitle->setText(stepTwo ? QStringLiteral("Paso 2 de 2 · ¿Qué es este aparato?")
                               : QStringLiteral("Paso 1 de 2 · Se hace una sola vez. Pega el código de conexión que está "
                                                "en el panel, en Local → Conectar aparatos, o escribe la dirección del "
                                                "servidor."));
    _stepOne->setVisible(!stepTwo);
    _server->setEnabled(!_busy);
    _connect->setEnabled(!_busy);
    _connectSpinner->setVisible(_busy);
    _stepTwo->setVisible(stepTwo);
    // Called on step one as well, where it clears the widgets left from an earlier step two and
    // returns.
    renderStepTwo();
}

// Rebuilds step two from scratch on each call, so a new choice shows up by drawing the cards and
// chips again rather than by updating them.
void ConnectWizard::renderStepTwo() {
    clearLayout(_stepTwoLayout);
    // The lists and pointers still refer to widgets now due for deletion, so they are reset before
    // the early return. A part that isn't built in this pass, such as the warning, stays null.
    _chips.clear();
    _terminalCards.clear();
    _change = nullptr;
    _use = nullptr;
    _warning = nullptr;
    _noTerminals = nullptr;
    if (!_setup) return;

    // The restaurant found.
    auto* found = new ui::Card;
    auto* foundRow = new QHBoxLayout(found);
    foundRow->setContentsMargins(16, 12, 8, 12);
    auto* check = new ui::IconView(QStringLiteral("check_circle"), 28);
    check->setColorRole(ColorRole::Primary);
    foundRow->addWidget(check);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = new Text(_setup->name, TextRole::TitleMedium);
    name->setElided(true);
    names->addWidget(name);
    auto* address = new Text(_resolvedServer.value_or(QString()), TextRole::BodySmall);
    address->setColorRole(ColorRole::OnSurfaceVariant);
    address->setElided(true);
    names->addWidget(address);
    foundRow->addLayout(names, 1);
    _change = new Button(QStringLiteral("Cambiar"), Button::Variant::Text);
    connect(_change, &QPushButton::clicked, this, [this] { backToStepOne(); });
    foundRow->addWidget(_change);
    _stepTwoLayout->addWidget(found);

    if (_setup->branches.size() > 1) {
        _stepTwoLayout->addWidget(new Text(QStringLiteral("Local"), TextRole::LabelLarge));
        auto* chips = new QWidget;
        auto* flow = new ui::FlowLayout(chips, 8, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const auto& branch : _setup->branches) {
            auto* chip = new ui::Chip(branch.name + QStringLiteral(" (") + branch.code + QStringLiteral(")"),
                                      ui::Chip::Kind::Choice);
            // Compared by code because _chosenBranch is a copy of the branch, not a reference into
            // _setup.
            chip->setSelected(_chosenBranch && _chosenBranch->code == branch.code);
            // The handler holds its own copy of the branch, as the loop's reference would not
            // outlive this function.
            connect(chip, &QAbstractButton::clicked, this, [this, branch] { chooseBranch(branch); });
            flow->addWidget(chip);
            _chips.append(chip);
        }
        _stepTwoLayout->addWidget(chips);
    }

    // Shared by two cases that exclude each other: a chosen branch comes from the server's list,
    // so that list can't be empty when the second case applies.
    auto noTerminals = [this] {
        _noTerminals = new Text(QStringLiteral("Este local no tiene terminales. Créalas en el panel, en Local → "
                                               "Conectar aparatos."),
                                TextRole::BodyMedium);
        _noTerminals->setWordWrap(true);
        _noTerminals->setColorRole(ColorRole::OnSurfaceVariant);
        _stepTwoLayout->addWidget(_noTerminals);
    };
    // A server without any branch has nothing to choose either: the same hint says where to create them.
    if (_setup->branches.isEmpty()) noTerminals();
    if (_chosenBranch) {
        _stepTwoLayout->addWidget(new Text(QStringLiteral("Terminal"), TextRole::LabelLarge));
        if (_chosenBranch->terminals.isEmpty()) noTerminals();
        for (const auto& terminal : _chosenBranch->terminals) {
            const bool chosen = _chosenTerminal && _chosenTerminal->code == terminal.code;
            auto* card = new ui::Card;
            card->setTappable(true);
            card->setTone(chosen ? ui::Card::Tone::Primary : ui::Card::Tone::Neutral);
            auto* row = new QHBoxLayout(card);
            row->setContentsMargins(16, 10, 16, 10);
            row->setSpacing(12);
            row->addWidget(new ui::IconView(typeIcon(terminal.type), 24));
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* title = new Text(terminal.code + QStringLiteral(" · ") + terminal.name, TextRole::TitleSmall);
            title->setElided(true);
            texts->addWidget(title);
            QString subtitle = typeLabel(terminal.type);
            // A terminal already connected elsewhere is marked but can still be chosen; choosing
            // it brings up the warning below.
            if (terminal.connected) subtitle += QStringLiteral(" · ya se conectó en otro aparato");
            auto* sub = new Text(subtitle, TextRole::BodySmall);
            sub->setWordWrap(true);
            texts->addWidget(sub);
            row->addLayout(texts, 1);
            auto* radio = new ui::IconView(chosen ? QStringLiteral("radio_button_checked")
                                                  : QStringLiteral("radio_button_unchecked"),
                                           22);
            if (chosen) radio->setColorRole(ColorRole::Primary);
            row->addWidget(radio);
            connect(card, &ui::Card::clicked, this, [this, terminal] { chooseTerminal(terminal); });
            _stepTwoLayout->addWidget(card);
            _terminalCards.append(card);
        }
    }

    // The warning doesn't block anything: the button below depends only on a terminal being
    // chosen.
    if (_chosenTerminal && _chosenTerminal->connected) {
        _warning = new Text(QStringLiteral("Si esa terminal sigue en uso en otro aparato, elige otra: cada caja lleva su "
                                           "propio turno y sus facturas."),
                            TextRole::BodyMedium);
        _warning->setWordWrap(true);
        _warning->setColorRole(ColorRole::Error);
        _stepTwoLayout->addWidget(_warning);
    }

    _use = new Button(QStringLiteral("Usar esta terminal"), Button::Variant::Filled);
    // Stays disabled until a card is tapped, so also when there are no terminals. The handler
    // checks the three choices again before saving.
    _use->setEnabled(_chosenTerminal.has_value());
    connect(_use, &QPushButton::clicked, this, [this] { detach(useChosenTerminal()); });
    _stepTwoLayout->addWidget(_use);
}

}  // namespace qv::features
