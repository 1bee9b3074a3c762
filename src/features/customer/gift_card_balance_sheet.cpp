/*
 * Asks the server for the balance of a typed gift card code and shows the answer as a card under
 * the field. check() only changes the state (_busy, _error, _result), and _show() redraws the
 * button, the field error and the result card from it. Each state change must therefore be
 * followed by _show().
 */
#include "features/customer/gift_card_balance_sheet.h"

#include "core/async/detach.h"
#include "core/customer/customer_date_labels.h"
#include "core/data/remote/api_exception.h"
#include "core/providers/customer_providers.h"
#include "features/customer/gradient_header.h"
#include "features/orders/money.h"
#include "ui/kit/button.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qv::customer {

GiftCardBalanceSheet::GiftCardBalanceSheet(Container& container, QWidget* parent)
    : ui::BottomSheet(parent), _container(container) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 4, 20, 24);
    column->setSpacing(12);
    column->addWidget(new ui::Text(QStringLiteral("Saldo de tarjeta de regalo"), TextRole::TitleLarge));
    auto* hint = new ui::Text(QStringLiteral("Escribe el código impreso en tu tarjeta."), TextRole::BodyMedium);
    hint->setColorRole(ColorRole::OnSurfaceVariant);
    column->addWidget(hint);
    auto* row = new QHBoxLayout;
    _code = new ui::TextField(QStringLiteral("Código de la tarjeta"));
    _code->setLeadingIcon(QStringLiteral("card_giftcard"));
    _code->setMaxLength(64, false);
    _code->lineEdit()->setInputMethodHints(Qt::ImhUppercaseOnly);
    row->addWidget(_code, 1);
    _check = new ui::Button(QStringLiteral("Consultar"), ui::Button::Variant::Filled);
    _check->setMinimumHeight(48);
    row->addWidget(_check, 0, Qt::AlignTop);
    column->addLayout(row);
    // An initially empty holder that keeps the result's place in the column; _show() adds and
    // removes the card inside it.
    _resultHost = new QWidget;
    auto* resultLayout = new QVBoxLayout(_resultHost);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_resultHost);
    setContent(content);
    connect(_check, &QPushButton::clicked, this, [this] { detach(check()); });
    connect(_code, &ui::TextField::submitted, this, [this] { detach(check()); });
}

void GiftCardBalanceSheet::_show() {
    _check->setEnabled(!_busy);
    _check->setText(_busy ? QStringLiteral("…") : QStringLiteral("Consultar"));
    _code->setError(_error);
    if (_card) {
        // deleteLater() waits for the event loop, so the old card is hidden at once to keep it
        // from showing beside the new one. Clearing the pointer makes resultCard() return null
        // when there is no result.
        _card->deleteLater();
        _card->hide();
        _card = nullptr;
    }
    if (!_result) return;
    QString line;
    // A usable card gets the payment hint, plus the expiry date if it has one. Otherwise the
    // reason that came with the result is shown, or a general sentence when there is none.
    if (_result->usable) {
        line = QStringLiteral("Úsala como forma de pago en caja.");
        if (_result->expiresOn) line += QStringLiteral(" Vence el %1.").arg(longDate(*_result->expiresOn));
    } else {
        line = _result->message.value_or(QStringLiteral("Esta tarjeta ya no se puede usar."));
    }
    auto* note = new ui::Text(line, TextRole::BodyMedium);
    note->setColor(QColor(Qt::white));
    note->setWordWrap(true);
    _card = new GradientHeader(money(_result->balanceCents), QStringLiteral("Saldo de la tarjeta %1").arg(_result->code),
                               QStringLiteral("card_giftcard"), note);
    _resultHost->layout()->addWidget(_card);
}

// Looks up the trimmed code. An empty one sets an error and sends nothing, leaving an earlier
// result on display.
QCoro::Task<void> GiftCardBalanceSheet::check() {
    const QString code = _code->text().trimmed();
    if (code.isEmpty()) {
        _error = QStringLiteral("Escribe el código de la tarjeta.");
        _show();
        co_return;
    }
    _busy = true;
    // The old error and result are cleared before the request, so the previous card's balance is
    // not shown while another code is being looked up.
    _error.reset();
    _result.reset();
    _show();
    ui::StillShown shown(this);
    std::exception_ptr unexpected;
    try {
        GiftCardBalance balance = co_await _container.read(customerApiProvider).giftCard(code);
        if (shown) _result = std::move(balance);
    } catch (const ApiException& e) {
        if (shown) {
            // Status 404 means the code is unknown and gets its own hint to check it; other API
            // errors show their own message.
            _error = e.statusCode() == 404 ? QStringLiteral("No encontramos esa tarjeta. Revisa el código.") : e.message();
        }
    } catch (...) {
        // Not ours to handle, but the screen must not stay busy.
        unexpected = std::current_exception();
    }
    // Past this point members and widgets are used, so the coroutine must stop if the sheet has
    // gone.
    if (!shown) co_return;
    _busy = false;
    _show();
    if (unexpected) std::rethrow_exception(unexpected);
}

QCoro::Task<void> showGiftCardSheet(Container& container, QWidget* screen) {
    auto* sheet = new GiftCardBalanceSheet(container);
    co_await sheet->exec(screen);
}

}  // namespace qv::customer
