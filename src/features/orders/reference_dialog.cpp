/*
 * Builds a dialog with one text field and two buttons. Cancelling ends it with an invalid
 * QVariant, while the open button and the field's submit both go through accept, and ask turns the
 * two outcomes into nullopt or a string.
 */
#include "features/orders/reference_dialog.h"

#include "ui/kit/text_field.h"

namespace qv {

ReferenceDialog::ReferenceDialog(const QString& partnerName, QWidget* parent)
    : ui::Dialog(QStringLiteral("Pedido de ") + partnerName, parent) {
    _field = new ui::TextField(QStringLiteral("Número de pedido en ") + partnerName);
    _field->setHelper(QStringLiteral("El que muestra su app o su ticket. Opcional."));
    _field->setMaxLength(60, false);
    setContent(_field);
    setInitialFocus(_field->lineEdit());
    addAction(QStringLiteral("Cancelar"), QVariant());
    auto* open = addAction(QStringLiteral("Abrir pedido"), QVariant(), ui::Button::Variant::Filled);
    // The action's own result is replaced by the text at the moment it is pressed.
    disconnect(open, &QPushButton::clicked, this, nullptr);
    // Connected after the disconnect, which drops all links from this signal to the dialog and
    // would take this one too.
    connect(open, &QPushButton::clicked, this, [this] { accept(); });
    connect(_field, &ui::TextField::submitted, this, [this] { accept(); });
}

void ReferenceDialog::accept() { finish(_field->text().trimmed()); }

QCoro::Task<std::optional<QString>> ReferenceDialog::ask(QWidget* screen, const QString& partnerName) {
    auto* dialog = new ReferenceDialog(partnerName);
    const QVariant result = co_await dialog->exec(screen);
    // An empty text is still a valid QVariant, so opening without a number returns an empty
    // string, not nullopt.
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toString();
}

}  // namespace qv
