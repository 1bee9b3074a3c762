#pragma once

#include "core/data/repositories/cashier_repository.h"
#include "ui/kit/dialog.h"

#include <QMap>

#include <optional>

namespace qv::ui {
class Text;
class TextField;
}  // namespace qv::ui

namespace qv {

// The blind count of the drawer at the close: bills by denomination and the loose coins, with
// the running total; what the drawer should hold is never shown here.
class BlindCountDialog : public ui::Dialog {
    Q_OBJECT
public:
    explicit BlindCountDialog(int unpaidOrders, QWidget* parent = nullptr);

    // Shows the dialog over `screen`: the counts, or nothing when cancelled.
    static QCoro::Task<std::optional<CashierRepository::Counts>> ask(QWidget* screen, int unpaidOrders);

    CashierRepository::Counts counts() const;
    ui::TextField* billField(qint64 denominationCents) const { return _bills.value(denominationCents); }
    ui::TextField* coinsField() const { return _coins; }
    ui::Text* totalLabel() const { return _total; }
    // Said under a count with a decimal mark; "Cerrar caja" waits until it is a whole number.
    static const QString& wholeCountMessage();

private:
    void refreshTotal();

    QMap<qint64, ui::TextField*> _bills;
    ui::TextField* _coins;
    ui::Text* _total;
};

}  // namespace qv
