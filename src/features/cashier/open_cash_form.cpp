/*
 * Asks for the cash a shift starts with and opens the till through the callback received at
 * construction. The field's submit signal and the button's click both start submit(), which turns
 * the text into cents, awaits the callback and puts a refusal back under the field. `_busy` is
 * shared by both triggers, so a second one during the wait does nothing.
 */
#include "features/cashier/open_cash_form.h"

#include "core/async/detach.h"
#include "core/data/repositories/cashier_exception.h"
#include "features/cashier/cashier_providers.h"
#include "ui/kit/button.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qv {

OpenCashForm::OpenCashForm(Open open, QWidget* parent) : QWidget(parent), _open(std::move(open)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget;
    column->setMaximumWidth(360);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto* heading = new ui::Text(QStringLiteral("La caja está cerrada"), TextRole::HeadlineSmall);
    heading->setAlignment(Qt::AlignHCenter);
    heading->setWordWrap(true);
    auto* text = new ui::Text(
        QStringLiteral("Cuenta el efectivo con el que empiezas el turno y abre la caja para poder cobrar."),
        TextRole::BodyLarge);
    text->setColorRole(ColorRole::OnSurfaceVariant);
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    _field = new ui::TextField(QStringLiteral("Fondo inicial"));
    _field->setPrefix(QStringLiteral("L "));
    _field->setInputKind(ui::TextField::InputKind::Decimal);
    _button = new ui::Button(QStringLiteral("lock_open"), QStringLiteral("Abrir caja"), ui::Button::Variant::Filled);
    _button->setMinimumHeight(48);

    layout->addWidget(heading);
    layout->addWidget(text);
    layout->addWidget(_field);
    layout->addWidget(_button);

    // Centred, at most 360 wide; without an alignment flag the wrapped text gets its full height.
    column->setMinimumWidth(280);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // Stretch 100 against 1 on each side gives the column nearly all the width until it reaches
    // 360; the side stretches then take the rest equally.
    row->addWidget(column, 100);
    row->addStretch(1);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);

    connect(_field, &ui::TextField::submitted, this, [this] { detach(submit()); });
    connect(_button, &QPushButton::clicked, this, [this] { detach(submit()); });
}

QCoro::Task<void> OpenCashForm::submit() {
    if (_busy) co_return;
    const QString typed = _field->text();
    // An empty field is read as "0", so a shift without starting cash needs no typing.
    const TypedCents read = readCents(typed.isEmpty() ? QStringLiteral("0") : typed);
    const std::optional<qint64> cents = read.cents;
    if (!cents) {
        _field->setError(read.tooLarge ? amountTooLargeMessage() : QStringLiteral("Escribe un monto válido"));
        co_return;
    }
    _field->setError(std::nullopt);
    _busy = true;
    // Taken before the await because the form can go away while the callback runs; after it,
    // members are touched only when `shown` holds.
    ui::StillShown shown(this);
    std::optional<QString> refusal;
    try {
        co_await _open(*cents);
    } catch (const CashierException& e) {
        refusal = e.message;
    } catch (...) {
        // An unexpected error goes on to the caller, but the form is released first so that
        // another attempt is possible.
        if (shown) _busy = false;
        throw;
    }
    if (!shown) co_return;
    _busy = false;
    // After a success `refusal` is empty, which leaves the field without an error.
    _field->setError(refusal);
}

}  // namespace qv
