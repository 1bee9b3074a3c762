/*
 * Shows one payment line and reports what the user changes in it, each signal carrying the line's
 * key so that the receiver knows which line is meant. Data comes in through display() and goes out
 * through signals; the widget itself keeps no copy of the draft. `_filling` separates the two
 * directions: while display() writes to the controls, their change signals are not passed on as
 * edits.
 */
#include "features/cashier/payment_line_editor.h"

#include "features/cashier/amount_validator.h"
#include "features/orders/money.h"
#include "ui/kit/drop_down.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qv {

namespace {

// When the text sent back is what the user just typed, the field is not touched and its cursor
// stays where it is.
void setTextIfDifferent(ui::TextField* field, const QString& text) {
    if (field->text() != text) field->setText(text);
}

}  // namespace

PaymentLineEditor::PaymentLineEditor(int key, QWidget* parent) : QWidget(parent), _key(key) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    auto* methodColumn = new QVBoxLayout;
    methodColumn->setSpacing(4);
    auto* methodLabel = new ui::Text(QStringLiteral("Forma de pago"), TextRole::LabelMedium);
    methodLabel->setColorRole(ColorRole::OnSurfaceVariant);
    _method = new ui::DropDown;
    _method->setAccessibleName(QStringLiteral("Forma de pago"));
    methodColumn->addWidget(methodLabel);
    methodColumn->addWidget(_method);
    methodColumn->addStretch(1);

    _amount = new ui::TextField(QStringLiteral("Monto"));
    _amount->setPrefix(QStringLiteral("L "));
    _amount->setInputKind(ui::TextField::InputKind::Decimal);
    _received = new ui::TextField(QStringLiteral("Recibido"));
    _received->setPrefix(QStringLiteral("L "));
    _received->setInputKind(ui::TextField::InputKind::Decimal);
    takeAmounts(_amount);
    takeAmounts(_received);
    _reference = new ui::TextField(QStringLiteral("Referencia"));
    _reference->setHint(QStringLiteral("Autorización"));
    _remove = new ui::IconButton(QStringLiteral("close"), QStringLiteral("Quitar este pago"));

    row->addLayout(methodColumn);
    row->addWidget(_amount, 1, Qt::AlignTop);
    row->addWidget(_received, 1, Qt::AlignTop);
    row->addWidget(_reference, 1, Qt::AlignTop);
    row->addWidget(_remove, 0, Qt::AlignTop);

    // `activated` comes from a choice by the user, not from setCurrentIndex(). The method's id
    // travels as item data, so the receiver doesn't depend on the position in the list.
    connect(_method, &QComboBox::activated, this, [this](int index) {
        if (!_filling) emit methodChosen(_key, _method->itemData(index).toLongLong());
    });
    connect(_amount, &ui::TextField::textChanged, this, [this](const QString& t) {
        if (!_filling) emit amountEdited(_key, t);
    });
    connect(_received, &ui::TextField::textChanged, this, [this](const QString& t) {
        if (!_filling) emit receivedEdited(_key, t);
    });
    connect(_reference, &ui::TextField::textChanged, this, [this](const QString& t) {
        if (!_filling) emit referenceEdited(_key, t);
    });
    connect(_remove, &QToolButton::clicked, this, [this] { emit removeRequested(_key); });
}

void PaymentLineEditor::display(const PaymentLineDraft& line, const QList<db::PaymentMethod>& methods,
                             qint64 changeCents, bool removable) {
    // Must be set before the first control changes and cleared after the last. Otherwise setting a
    // text would emit an edit, and the receiver could answer with another display().
    _filling = true;
    // The list is rebuilt only when its length, an id or a name differs, since clear() also drops
    // the current choice. A renamed method with the same id therefore causes a rebuild.
    bool sameMethods = _method->count() == methods.size();
    for (int i = 0; sameMethods && i < methods.size(); ++i)
        sameMethods = _method->itemData(i).toLongLong() == methods[i].id && _method->itemText(i) == methods[i].name;
    if (!sameMethods) {
        _method->clear();
        for (const db::PaymentMethod& m : methods) _method->addItem(m.name, QVariant::fromValue(m.id));
    }
    // Stays null when the line's method isn't in the list; the cash and reference fields are then
    // both hidden.
    const db::PaymentMethod* method = nullptr;
    for (int i = 0; i < methods.size(); ++i) {
        if (methods[i].id == line.methodId) {
            method = &methods[i];
            if (_method->currentIndex() != i) _method->setCurrentIndex(i);
        }
    }
    setTextIfDifferent(_amount, line.amount);
    setTextIfDifferent(_received, line.received);
    setTextIfDifferent(_reference, line.reference);
    const bool cash = method && method->type == QLatin1String("efectivo");
    // Hiding a field leaves its text in place, so a switch from cash to another method and back
    // doesn't erase it here.
    _received->setVisible(cash);
    // Change of 0 or less clears the helper text; from 1 cent on it is shown, and only for cash.
    _received->setHelper(cash && changeCents >= 1 ? QStringLiteral("Cambio ") + money(changeCents) : QString());
    _reference->setVisible(method && method->requiresReference);
    _remove->setVisible(removable);
    _filling = false;
}

}  // namespace qv
