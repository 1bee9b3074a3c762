/*
 * Builds a dialog that takes a phone number and stores it in the customer's profile before it
 * closes. The filled button and the field's submit signal both start save(), which counts the
 * digits, locks the buttons, awaits the update and then either finishes the dialog with true or
 * shows the error and unlocks. showCompletePhoneDialog() wraps all this into one awaitable yes or
 * no.
 */
#include "features/customer/complete_phone_dialog.h"

#include "core/async/detach.h"
#include "core/data/remote/api_exception.h"
#include "core/providers/customer_providers.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QVBoxLayout>

namespace qv::customer {

CompletePhoneDialog::CompletePhoneDialog(Container& container, QWidget* parent)
    : ui::Dialog(QStringLiteral("Agrega tu teléfono"), parent), _container(container) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* icon = new ui::IconView(QStringLiteral("phone"), 28);
    icon->setColorRole(ColorRole::Primary);
    column->addWidget(icon, 0, Qt::AlignLeft);
    auto* text = new ui::Text(QStringLiteral("Lo necesitamos para tus pedidos: para avisarte y para el repartidor."),
                              TextRole::BodyMedium);
    text->setWordWrap(true);
    column->addWidget(text);
    _phone = new ui::TextField(QStringLiteral("Teléfono"));
    _phone->setHint(QStringLiteral("+504 9999-0000"));
    _phone->setInputKind(ui::TextField::InputKind::Phone);
    _phone->setMaxLength(30, false);
    column->addWidget(_phone);
    _error = new ui::Text(QString(), TextRole::BodyMedium);
    _error->setColorRole(ColorRole::Error);
    _error->setWordWrap(true);
    _error->hide();
    column->addWidget(_error);
    setContent(content);
    _later = addAction(QStringLiteral("Después"), false);
    // "Guardar" saves first and closes only after the server took the phone.
    _save = addAction(QStringLiteral("Guardar"), QVariant(), ui::Button::Variant::Filled);
    // Drops whatever is already connected to clicked, so that the handler below is the one left to
    // answer it.
    disconnect(_save, &QPushButton::clicked, nullptr, nullptr);
    connect(_save, &QPushButton::clicked, this, [this] { detach(save()); });
    connect(_phone, &ui::TextField::submitted, this, [this] { detach(save()); });
    _phone->lineEdit()->setFocus();
}

QString CompletePhoneDialog::errorText() const { return _error->text(); }

void CompletePhoneDialog::_setError(const QString& text) {
    _error->setText(text);
    _error->setVisible(!text.isEmpty());
}

QCoro::Task<void> CompletePhoneDialog::save() {
    // The field's submit signal does not pass through the disabled buttons, so the flag is what
    // stops a second run during the await.
    if (_saving) co_return;
    // Counting digits lets people type signs and spaces freely: "+504 9999-0000" has 11 digits and
    // passes, "9999-000" has 7 and is refused.
    int digits = 0;
    for (const QChar c : _phone->text()) digits += c.isDigit() ? 1 : 0;
    if (digits < 8) {
        _setError(QStringLiteral("Escribe un teléfono válido."));
        co_return;
    }
    _saving = true;
    _setError(QString());
    _later->setEnabled(false);
    _save->setEnabled(false);
    _save->setText(QStringLiteral("Guardando…"));
    // The dialog may go away during the await, so this is asked before its members are touched
    // again.
    ui::StillShown shown(this);
    bool saved = false;
    std::exception_ptr unexpected;
    try {
        co_await _container.notifier(customerAccountProvider).updateProfile(_phone->text().trimmed());
        saved = true;
    } catch (const ApiException& e) {
        if (shown) _setError(e.message());
    } catch (...) {
        // Not ours to handle, but the screen must not stay busy.
        unexpected = std::current_exception();
    }
    if (!shown) co_return;
    // On success the buttons stay locked and _saving stays set, since the dialog is finishing.
    if (saved) {
        finish(true);
        co_return;
    }
    _saving = false;
    _later->setEnabled(true);
    _save->setEnabled(true);
    _save->setText(QStringLiteral("Guardar"));
    // Thrown on after the buttons are back, so the dialog can be used again.
    if (unexpected) std::rethrow_exception(unexpected);
}

QCoro::Task<bool> showCompletePhoneDialog(Container& container, QWidget* screen) {
    auto* dialog = new CompletePhoneDialog(container);
    const QVariant result = co_await dialog->exec(screen);
    // A result that is not valid counts as no phone saved.
    co_return result.isValid() && result.toBool();
}

}  // namespace qv::customer
