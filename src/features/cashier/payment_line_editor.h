#pragma once

#include "core/data/local/tables.h"
#include "features/cashier/checkout_model.h"
#include "ui/kit/drop_down.h"

#include <QWidget>

namespace qv::ui {
class IconButton;
class TextField;
}  // namespace qv::ui

namespace qv {

// One payment line's controls: method, amount, cash received with the change under it, and the
// reference for methods that need one. It reports edits; the checkout keeps the values.
class PaymentLineEditor : public QWidget {
    Q_OBJECT
public:
    explicit PaymentLineEditor(int key, QWidget* parent = nullptr);

    int key() const { return _key; }
    // Shows the line; texts are only replaced when they differ, so typing is never disturbed.
    void display(const PaymentLineDraft& line, const QList<db::PaymentMethod>& methods, qint64 changeCents,
              bool removable);

    ui::DropDown* methodBox() const { return _method; }
    ui::TextField* amountField() const { return _amount; }
    ui::TextField* receivedField() const { return _received; }
    ui::TextField* referenceField() const { return _reference; }
    ui::IconButton* removeButton() const { return _remove; }

signals:
    void methodChosen(int key, qint64 methodId);
    void amountEdited(int key, const QString& text);
    void receivedEdited(int key, const QString& text);
    void referenceEdited(int key, const QString& text);
    void removeRequested(int key);

private:
    int _key;
    bool _filling = false;
    ui::DropDown* _method;
    ui::TextField* _amount;
    ui::TextField* _received;
    ui::TextField* _reference;
    ui::IconButton* _remove;
};

}  // namespace qv
