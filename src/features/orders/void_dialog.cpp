/*
 * Builds the dialog that collects a reason for voiding a line and hands it back through a
 * coroutine. The text field holds the reason: a chip click writes its words into the field, and
 * the field's change signal runs refresh, which marks the matching chip and enables the confirm
 * button. The caller awaits ask, which turns an invalid dialog result into nullopt.
 */
#include "features/orders/void_dialog.h"

#include "ui/kit/chip.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QVBoxLayout>

namespace qv {

VoidDialog::VoidDialog(const QString& lineText, bool prepared, QWidget* parent)
    : ui::Dialog(QStringLiteral("Anular ") + lineText, parent) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* explanation = new ui::Text(
        prepared ? QStringLiteral("Ya se estaba preparando: no regresa al inventario y queda como merma.")
                 : QStringLiteral("Todavía no se preparaba: sale de la cuenta y de la pantalla de cocina."),
        TextRole::BodyMedium);
    explanation->setWordWrap(true);
    explanation->setColorRole(ColorRole::OnSurfaceVariant);
    column->addWidget(explanation);
    auto* chips = new QWidget;
    auto* flow = new ui::FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString& reason : reasons()) {
        auto* chip = new ui::Chip(reason, ui::Chip::Kind::Choice);
        connect(chip, &QAbstractButton::clicked, this, [this, reason] { _field->setText(reason); });
        flow->addWidget(chip);
        _chips << chip;
    }
    column->addWidget(chips);
    _field = new ui::TextField(QStringLiteral("Motivo"));
    _field->setMaxLength(120, true);
    connect(_field, &ui::TextField::textChanged, this, [this] { refresh(); });
    column->addWidget(_field);
    setContent(content);
    addAction(QStringLiteral("No anular"), QVariant());
    _void = addAction(QStringLiteral("Anular"), QVariant(), ui::Button::Variant::Filled);
    // The QVariant() passed above is invalid, which ask reads as "not voided". The button's
    // existing clicked connections to this dialog are dropped, and the new one finishes with the
    // field's text as it is at the click.
    disconnect(_void, &QPushButton::clicked, this, nullptr);
    connect(_void, &QPushButton::clicked, this, [this] { finish(_field->text().trimmed()); });
    setInitialFocus(_field->lineEdit());
    // refresh uses _void and _field, so the first call waits until both exist.
    refresh();
}

const QStringList& VoidDialog::reasons() {
    static const QStringList list{QStringLiteral("El cliente se arrepintió"), QStringLiteral("Se pidió por error"),
                                  QStringLiteral("Salió mal o se cayó"), QStringLiteral("Tardó demasiado")};
    return list;
}

void VoidDialog::refresh() {
    const QString text = _field->text();
    // Chips were added in the order of reasons(), so index i pairs them. Editing a chip's text by
    // hand deselects it.
    for (int i = 0; i < _chips.size(); ++i) _chips[i]->setSelected(text == reasons()[i]);
    // Spaces at the ends don't count: " ab " trims to 2 characters and keeps the button disabled.
    _void->setEnabled(text.trimmed().size() >= 3);
}

QCoro::Task<std::optional<QString>> VoidDialog::ask(QWidget* screen, const QString& lineText, bool prepared) {
    auto* dialog = new VoidDialog(lineText, prepared);
    const QVariant result = co_await dialog->exec(screen);
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toString();
}

}  // namespace qv
