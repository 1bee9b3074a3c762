#pragma once

#include "core/customer/gift_card_balance.h"
#include "ui/kit/bottom_sheet.h"

#include <QCoroTask>

#include <optional>

namespace qv {
class Container;
}
namespace qv::ui {
class Button;
class TextField;
}

namespace qv::customer {

class GradientHeader;

// Looks up a gift card's balance by its code; never spends or changes the card.
class GiftCardBalanceSheet : public ui::BottomSheet {
    Q_OBJECT
public:
    explicit GiftCardBalanceSheet(Container& container, QWidget* parent = nullptr);

    ui::TextField* codeField() const { return _code; }
    ui::Button* checkButton() const { return _check; }
    GradientHeader* resultCard() const { return _card; }
    QString errorText() const { return _error.value_or(QString()); }

    QCoro::Task<void> check();

private:
    void _show();

    Container& _container;
    QWidget* _resultHost;
    ui::TextField* _code;
    ui::Button* _check;
    GradientHeader* _card = nullptr;
    bool _busy = false;
    std::optional<GiftCardBalance> _result;
    std::optional<QString> _error;
};

// Opens the sheet over `screen` and completes when it closes.
QCoro::Task<void> showGiftCardSheet(Container& container, QWidget* screen);

}  // namespace qv::customer
