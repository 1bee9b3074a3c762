/*
 * Builds the blind count form and hands back what was typed as counts. Each edit runs
 * refreshTotal(), which reads the fields through counts(), shows the new total and decides whether
 * "Cerrar caja" can be pressed. ask() reads the same counts() when that button is clicked, so the
 * result comes from the same reading as the total on screen. The button is found by its caption,
 * so that text has to match wherever it appears here.
 */
#include "features/cashier/blind_count_dialog.h"

#include "features/cashier/amount_validator.h"
#include "features/cashier/blind_count.h"
#include "features/cashier/dialog_scroll.h"
#include "features/orders/money.h"
#include "ui/kit/button.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace qv {

BlindCountDialog::BlindCountDialog(int unpaidOrders, QWidget* parent) : ui::Dialog(QStringLiteral("Cierre de caja"), parent) {
    setPanelWidth(420);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* intro = new ui::Text(QStringLiteral("Cuenta el efectivo del cajón y anota cuántos billetes hay de cada uno. "
                                              "El resultado se muestra después de cerrar."),
                               TextRole::BodyMedium);
    intro->setWordWrap(true);
    intro->setColorRole(ColorRole::OnSurfaceVariant);
    column->addWidget(intro);
    if (unpaidOrders > 0) {
        auto* warning = new ui::Text(
            QStringLiteral("Hay %1 pedido(s) sin cobrar; quedarán para el siguiente turno.").arg(unpaidOrders),
            TextRole::BodyMedium);
        warning->setObjectName("unpaidWarning");
        warning->setWordWrap(true);
        warning->setColorRole(ColorRole::Error);
        column->addWidget(warning);
    }

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    int row = 0;
    for (qint64 d : BlindCount::denominations()) {
        auto* label = new ui::Text(money(d), TextRole::TitleMedium);
        auto* times = new ui::Text(QStringLiteral("×"), TextRole::TitleMedium);
        times->setColorRole(ColorRole::OnSurfaceVariant);
        auto* field = new ui::TextField;
        field->setHint(QStringLiteral("0"));
        field->setInputKind(ui::TextField::InputKind::Number);
        // One character longer than a count may be, so that a count with all its digits still has
        // room for the mark the handler below points out.
        field->setMaxLength(BlindCount::maxCountDigits + 1, false);
        field->lineEdit()->setValidator(new DigitsValidator(BlindCount::maxCountDigits, field));
        grid->addWidget(label, row, 0, Qt::AlignVCenter | Qt::AlignRight);
        grid->addWidget(times, row, 1, Qt::AlignVCenter);
        grid->addWidget(field, row, 2);
        // Keyed by denomination in cents, which is how counts() and billField() find the field
        // again. The map only points to the fields; it does not own them.
        _bills.insert(d, field);
        connect(field, &ui::TextField::textChanged, this, [this, field] {
            // A count is a whole number of bills; a decimal mark is pointed out, never dropped.
            const bool whole = field->lineEdit()->hasAcceptableInput();
            field->setError(whole ? std::nullopt : std::optional<QString>(wholeCountMessage()));
            refreshTotal();
        });
        ++row;
    }
    grid->setColumnStretch(2, 1);
    column->addLayout(grid);

    _coins = new ui::TextField(QStringLiteral("Monedas sueltas (total)"));
    _coins->setPrefix(QStringLiteral("L "));
    _coins->setInputKind(ui::TextField::InputKind::Decimal);
    takeAmounts(_coins);
    connect(_coins, &ui::TextField::textChanged, this, [this] { refreshTotal(); });
    column->addWidget(_coins);

    // The total stays under the counts, outside their scrolling, so it is seen while typing.
    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(10);
    // The stretch of 1 gives spare height to the scrolling counts, while the total row keeps its
    // natural height below.
    bodyColumn->addWidget(dialogScroll(content, 520), 1);
    auto* totalRow = new QHBoxLayout;
    auto* totalCaption = new ui::Text(QStringLiteral("Total contado"), TextRole::TitleMedium);
    totalCaption->setWeight(700);
    // Stays blank until refreshTotal() runs at the end of the constructor.
    _total = new ui::Text({}, TextRole::TitleMedium);
    _total->setWeight(700);
    totalRow->addWidget(totalCaption, 1);
    totalRow->addWidget(_total);
    bodyColumn->addLayout(totalRow);
    setContent(body);

    addAction(QStringLiteral("Cancelar"), QVariant());
    addAction(QStringLiteral("Cerrar caja"), true, ui::Button::Variant::Filled);
    // QMap::value() gives null for a missing key, hence the test; first() itself needs a
    // denomination list that is not empty.
    if (ui::TextField* first = _bills.value(BlindCount::denominations().first())) setInitialFocus(first->lineEdit());
    // Has to come last: it reads `_bills` and `_coins`, writes to `_total` and looks up the
    // "Cerrar caja" button, so all of them must exist by now.
    refreshTotal();
}

// Collects the raw texts by denomination and leaves their reading to BlindCount, so there is one
// place that turns text into numbers.
CashierRepository::Counts BlindCountDialog::counts() const {
    QMap<qint64, QString> texts;
    for (auto it = _bills.begin(); it != _bills.end(); ++it) texts.insert(it.key(), it.value()->text());
    return BlindCount::counts(texts, _coins->text());
}

void BlindCountDialog::refreshTotal() {
    _total->setText(money(BlindCount::total(counts())));
    // One bill field without acceptable input is enough to keep the button disabled: once `whole`
    // turns false, no later field can turn it true again.
    bool whole = true;
    for (ui::TextField* field : _bills) whole = whole && field->lineEdit()->hasAcceptableInput();
    if (ui::Button* close = action(QStringLiteral("Cerrar caja"))) close->setEnabled(whole);
}

// Built on the first call and kept until the program ends, so the returned reference stays valid
// for callers.
const QString& BlindCountDialog::wholeCountMessage() {
    static const QString text = QStringLiteral("Escribe cuántos billetes hay, sin punto ni coma.");
    return text;
}

QCoro::Task<std::optional<CashierRepository::Counts>> BlindCountDialog::ask(QWidget* screen, int unpaidOrders) {
    auto* dialog = new BlindCountDialog(unpaidOrders);
    // The counts are read when "Cerrar caja" is pressed, while the fields still exist.
    auto counts = std::make_shared<std::optional<CashierRepository::Counts>>();
    ui::Button* close = dialog->action(QStringLiteral("Cerrar caja"));
    // Removes the click connections that have the dialog as receiver. This must happen before the
    // connect below, which uses the dialog as its context and would be removed as well.
    QObject::disconnect(close, &QPushButton::clicked, dialog, nullptr);
    connect(close, &QPushButton::clicked, dialog, [dialog, counts] {
        *counts = dialog->counts();
        dialog->finish(true);
    });
    co_await dialog->exec(screen);
    co_return *counts;
}

}  // namespace qv
